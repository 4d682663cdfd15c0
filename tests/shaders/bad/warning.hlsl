// A shader whose only problem is a warning on line 5 (implicit truncation),
// which the build treats as an error.
float4 main(float4 position : SV_Position) : SV_Target0 {
  float4 colour = position;
  float2 xy = colour;
  return float4(xy, 0.f, 1.f);
}

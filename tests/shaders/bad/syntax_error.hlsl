// A shader with an error on line 4, for the compile tool's tests.
float4 main(float4 position : SV_Position) : SV_Target0 {
  float4 colour = position;
  return colour +;
}

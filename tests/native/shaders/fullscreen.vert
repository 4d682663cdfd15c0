#version 450
// One triangle over the whole target. Attribute i is (u, v, u, v) * scale[i] +
// offset[i] with (u, v) running from 0 to 1 across the target, y down; the
// third output stands in for the game's instance id.
layout(push_constant) uniform Mapping {
  vec4 scale[2];
  vec4 offset[2];
} mapping;

layout(location = 0) out vec4 attribute0;
layout(location = 1) out vec4 attribute1;
layout(location = 2) flat out uint instance_id;

void main() {
  const vec2 uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
  gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
  attribute0 = uv.xyxy * mapping.scale[0] + mapping.offset[0];
  attribute1 = uv.xyxy * mapping.scale[1] + mapping.offset[1];
  instance_id = 0u;
}

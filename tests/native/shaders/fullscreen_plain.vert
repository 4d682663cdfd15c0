#version 450
// One triangle over the whole target and nothing else: for passes whose
// push-constant space belongs to the block they read, as a Vulkan game
// mod's shader's does.
void main() {
  const vec2 uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
  gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}

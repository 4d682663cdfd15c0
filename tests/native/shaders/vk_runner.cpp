/*
 * Runs one pixel-shader pass on a Vulkan device and returns the float picture it wrote. The
 * constructor builds what lasts across draws: instance, device, queue, command pool, render pass
 * and two vertex modules. Each Run then takes its pipeline from a cache filled on first use, turns
 * the frame's textures, samplers and constant buffers into Vulkan objects, records uploads, draw
 * and read-back into one command buffer, and waits for it to finish. The shader's interface
 * decides which registers are bound and the frame supplies their contents. The queue, pool and
 * program cache are shared without a lock, so calls to Run must not overlap.
 */
#include "tests/native/shaders/vk_runner.hpp"

#include <vulkan/vulkan.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

namespace shadertest {

namespace {

// D3D numbers t, s and b registers separately, but a Vulkan set has a single binding range, so
// samplers start at 32 and constant buffers at 64: t8 is binding 8, s8 is 40 and b2 is 66. The
// SPIR-V must use the same shifts, and t and s registers must stay below 32 or the ranges would
// collide.
constexpr int kSamplerBase = 32;
constexpr int kCbufferBase = 64;
constexpr int kInjectionRegister = 13;
constexpr std::uint32_t kInjectionSpace = 50;
// Set numbers index the pipeline layout's array of set layouts. Keeping space 50 as it is would
// take 51 layouts, far more than a device has to support, so the block moves to set 1, next to the
// registers of space 0 in set 0.
constexpr std::uint32_t kInjectionSet = 1;
// Textures and target share this format. Its texel is 16 bytes, the same as Float4, so uploads and
// the read-back are plain memory copies without conversion.
constexpr VkFormat kFormat = VK_FORMAT_R32G32B32A32_SFLOAT;

// Any code other than VK_SUCCESS throws, including the positive status codes that Vulkan does not
// class as errors. The message carries the numeric code.
void Check(VkResult r, const char* what) {
  if (r != VK_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(r));
}

std::vector<std::uint32_t> ReadSpirv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // SPIR-V is a stream of 32-bit words, so the bytes are copied into word storage, which also
  // gives the alignment that pCode needs. The division rounds down: bytes after the last whole
  // word are dropped.
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

// OpDecorate <id> DescriptorSet 50 becomes set 1.
void RenumberInjectionSet(std::vector<std::uint32_t>& words) {
  // Opcode and decoration numbers from the SPIR-V specification. The instruction being looked for
  // is four words long: length and opcode, target id, decoration, set number. Its first word is
  // therefore 0x00040047, which is 4 in the high half and 71 in the low half.
  constexpr std::uint32_t kOpDecorate = 71, kDescriptorSet = 34;
  // The first five words are the module header, so instructions start at index 5. Each one states
  // its own length in words, and that length is the step to the next.
  for (size_t i = 5; i < words.size();) {
    const std::uint32_t count = words[i] >> 16, opcode = words[i] & 0xffff;
    // A length of zero would leave i where it is and loop forever.
    if (count == 0) break;
    // Only decorations with the value 50 change. Set 0 stays as it is, and so do the binding
    // numbers, so the block is still found at binding 64 + 13 = 77, now in set 1.
    if (opcode == kOpDecorate && count == 4 && words[i + 2] == kDescriptorSet &&
        words[i + 3] == kInjectionSpace)
      words[i + 3] = kInjectionSet;
    i += count;
  }
}

// The view's type has to agree with the dimension that the shader declares for the register, so an
// array texture gets an array view even if it has a single layer.
VkImageViewType ViewType(Texture::Type t) {
  switch (t) {
    case Texture::Type::k2D: return VK_IMAGE_VIEW_TYPE_2D;
    case Texture::Type::k2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case Texture::Type::k3D: return VK_IMAGE_VIEW_TYPE_3D;
  }
  return VK_IMAGE_VIEW_TYPE_2D;
}

// The bytes that the vertex stage reads when a pass has no push constants of its own: both scales
// at offset 0, both offsets at 32, 64 bytes in all. The block in the vertex shader must keep this
// order.
struct PushConstants {
  Float4 scale[2];
  Float4 offset[2];
};

}  // namespace

// The lists hold register numbers: textures, samplers, then constant buffers of space 0. The
// injected block at b13 is not listed, because GetProgram and Run add it for every pass.
// ORVANE_SPIRV_DIR must expand to a string literal, since it is joined to the file name at compile
// time.
const ShaderInterface& OutputEncodeShader() {
  static const ShaderInterface s{ORVANE_SPIRV_DIR "/output_encode.spv", {0, 1}, {0}, {0}};
  return s;
}

// Every texture and constant buffer listed here must be present in the frame, or Run throws; a
// listed sampler that the frame lacks gets the default one. With the register shifts, t17 becomes
// binding 17, s14 becomes 46 and b2 becomes 66.
const ShaderInterface& SceneCompositeShader() {
  static const ShaderInterface s{ORVANE_SPIRV_DIR "/scene_composite.spv",
                                 {0, 1, 2, 3, 8, 9, 12, 14, 17},
                                 {0, 1, 2, 3, 8, 14},
                                 {0, 1, 2}};
  return s;
}

// Everything that outlives a single draw. The handles start as null so that the destructor can
// tell whether a device and an instance exist.
struct Runner::State {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceMemoryProperties memory{};
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  std::uint32_t queue_family = 0;
  VkCommandPool pool = VK_NULL_HANDLE;
  VkRenderPass render_pass = VK_NULL_HANDLE;
  VkShaderModule vertex = VK_NULL_HANDLE;
  VkShaderModule plain_vertex = VK_NULL_HANDLE;  // no push constants of its own

  // What a draw needs from one pass. The pipeline is tied to the layout, and the layout to both
  // set layouts, so Run allocates its descriptor sets from these same layouts.
  struct Program {
    VkShaderModule fragment = VK_NULL_HANDLE;
    VkDescriptorSetLayout sets[2] = {};
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
  };
  // Keyed by the SPIR-V path alone: a second interface with the same path but other register lists
  // or push constants would get the program built for the first. References into a std::map stay
  // valid when entries are added, so GetProgram can hand them out.
  std::map<std::string, Program> programs;

  // Returns the first type that the resource allows and that has all the requested flags. With
  // bits = 0b110, type 0 is skipped even if its flags fit. With flags = 0, the first allowed type
  // is taken.
  std::uint32_t MemoryType(std::uint32_t bits, VkMemoryPropertyFlags flags) const {
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
      if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags) return i;
    throw std::runtime_error("no suitable memory type");
  }

  // codeSize counts bytes while the vector counts words, hence the factor of 4.
  VkShaderModule Module(const std::vector<std::uint32_t>& words) const {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    VkShaderModule m;
    Check(vkCreateShaderModule(device, &info, nullptr, &m), "vkCreateShaderModule");
    return m;
  }

  const Program& GetProgram(const ShaderInterface& shader);
};

// Builds a pass's pipeline on first use and returns the cached one afterwards. It relies on the
// constructor having made the render pass and the vertex modules.
const Runner::State::Program& Runner::State::GetProgram(const ShaderInterface& shader) {
  auto found = programs.find(shader.spirv_path);
  if (found != programs.end()) return found->second;
  Program p;
  std::vector<std::uint32_t> words = ReadSpirv(shader.spirv_path);
  RenumberInjectionSet(words);
  // The set numbers must be rewritten before this call, because the module is created from the
  // words as they are now.
  p.fragment = Module(words);

  std::vector<VkDescriptorSetLayoutBinding> bindings;
  // Each register becomes one descriptor that only the fragment stage can see. Run writes the sets
  // with the same base + register sums, so a changed shift has to reach both places.
  auto add = [&](int binding, VkDescriptorType type) {
    bindings.push_back({std::uint32_t(binding), type, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
  };
  for (int t : shader.textures) add(t, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
  for (int s : shader.samplers) add(kSamplerBase + s, VK_DESCRIPTOR_TYPE_SAMPLER);
  for (int b : shader.cbuffers) add(kCbufferBase + b, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  set_info.bindingCount = std::uint32_t(bindings.size());
  set_info.pBindings = bindings.data();
  Check(vkCreateDescriptorSetLayout(device, &set_info, nullptr, &p.sets[0]), "set layout 0");
  const VkDescriptorSetLayoutBinding injection{kCbufferBase + kInjectionRegister,
                                               VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  set_info.bindingCount = 1;
  set_info.pBindings = &injection;
  Check(vkCreateDescriptorSetLayout(device, &set_info, nullptr, &p.sets[1]), "set layout 1");

  // A pass with push constants of its own takes the whole range, and its first and count are in
  // 32-bit values: first = 2 and count = 3 give offset 8 and size 12. Otherwise the range carries
  // the vertex stage's scales and offsets.
  const VkPushConstantRange push =
      shader.pushed ? VkPushConstantRange{shader.pushed->stages, shader.pushed->first * 4, shader.pushed->count * 4}
                    : VkPushConstantRange{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(PushConstants)};
  VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layout_info.setLayoutCount = 2;
  layout_info.pSetLayouts = p.sets;
  layout_info.pushConstantRangeCount = 1;
  layout_info.pPushConstantRanges = &push;
  Check(vkCreatePipelineLayout(device, &layout_info, nullptr, &p.layout), "vkCreatePipelineLayout");

  // The vertex module must match the push range chosen above. The ordinary one reads
  // PushConstants, which the layout does not provide when the pass brings its own range, so such a
  // pass gets the plain module.
  VkPipelineShaderStageCreateInfo stages[2] = {
      {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT,
       shader.pushed ? plain_vertex : vertex, "main", nullptr},
      {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
       VK_SHADER_STAGE_FRAGMENT_BIT, p.fragment, "main", nullptr}};
  // Left empty: no vertex buffer is bound, so the vertex shader has to produce its positions from
  // the vertex index.
  VkPipelineVertexInputStateCreateInfo vertex_input{
      VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  VkPipelineInputAssemblyStateCreateInfo assembly{
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{
      VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  // Without culling, the winding of the triangle does not matter.
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.lineWidth = 1.f;
  VkPipelineMultisampleStateCreateInfo multisample{
      VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  // Blending stays off through the zero initialisation, so the target receives the shader's values
  // unchanged. The mask 0xf lets all four channels through, alpha included.
  VkPipelineColorBlendAttachmentState blend_attachment{};
  blend_attachment.colorWriteMask = 0xf;
  VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = 1;
  blend.pAttachments = &blend_attachment;
  // Viewport and scissor are set while recording, so one cached pipeline serves frames of
  // different sizes. The viewport state above therefore gives only their counts.
  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamic_states;
  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = p.layout;
  info.renderPass = render_pass;
  Check(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &p.pipeline),
        "vkCreateGraphicsPipelines");
  return programs.emplace(shader.spirv_path, p).first->second;
}

// The last argument of setenv is 0, so a VK_ICD_FILENAMES already in the environment wins over the
// lavapipe default. It has to be set before vkCreateInstance, because the Vulkan loader looks for
// drivers then. A failed step throws.
Runner::Runner() : state_(std::make_unique<State>()) {
  // The comparisons' tolerances were measured on lavapipe.
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  State& s = *state_;
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "orvane shader tests";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo instance_info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  instance_info.pApplicationInfo = &app;
  Check(vkCreateInstance(&instance_info, nullptr, &s.instance), "vkCreateInstance");
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(s.instance, &count, nullptr);
  if (count == 0) throw std::runtime_error("no Vulkan device (is mesa-vulkan-drivers installed?)");
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(s.instance, &count, devices.data());
  // The first device that the loader lists is used, without ranking. With the default driver file
  // that is lavapipe; with another setting, results come from whatever device is listed first.
  s.physical = devices[0];
  vkGetPhysicalDeviceProperties(s.physical, &s.properties);
  vkGetPhysicalDeviceMemoryProperties(s.physical, &s.memory);

  vkGetPhysicalDeviceQueueFamilyProperties(s.physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(s.physical, &count, families.data());
  // The first family with graphics is enough: a graphics queue can also run transfer commands, so
  // uploads, draw and read-back share one queue and need no ownership transfers.
  for (std::uint32_t i = 0; i < count; ++i)
    if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
      s.queue_family = i;
      break;
    }
  const float priority = 1.f;
  VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue_info.queueFamilyIndex = s.queue_family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  VkDeviceCreateInfo device_info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &queue_info;
  Check(vkCreateDevice(s.physical, &device_info, nullptr, &s.device), "vkCreateDevice");
  vkGetDeviceQueue(s.device, s.queue_family, 0, &s.queue);

  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool_info.queueFamilyIndex = s.queue_family;
  Check(vkCreateCommandPool(s.device, &pool_info, nullptr, &s.pool), "vkCreateCommandPool");

  // The old contents of the target are not needed, so it starts from an undefined layout and is
  // cleared. The final layout is the one that the copy to the read-back buffer names as its
  // source, so the render pass itself makes that change.
  VkAttachmentDescription attachment{};
  attachment.format = kFormat;
  attachment.samples = VK_SAMPLE_COUNT_1_BIT;
  attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &reference;
  VkRenderPassCreateInfo rp_info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  rp_info.attachmentCount = 1;
  rp_info.pAttachments = &attachment;
  rp_info.subpassCount = 1;
  rp_info.pSubpasses = &subpass;
  // Pipelines in GetProgram and framebuffers in Run are both made against this one render pass, so
  // a change to its attachment's format or sample count must also be made there.
  Check(vkCreateRenderPass(s.device, &rp_info, nullptr, &s.render_pass), "vkCreateRenderPass");

  s.vertex = s.Module(ReadSpirv(ORVANE_SPIRV_DIR "/fullscreen.vert.spv"));
  s.plain_vertex = s.Module(ReadSpirv(ORVANE_SPIRV_DIR "/fullscreen_plain.vert.spv"));
}

// Vulkan wants children destroyed before their parent: first the objects made from the device,
// then the device, then the instance. The wait comes first because objects still used by the queue
// must not be destroyed.
Runner::~Runner() {
  State& s = *state_;
  if (s.device != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(s.device);
    for (auto& [path, p] : s.programs) {
      vkDestroyPipeline(s.device, p.pipeline, nullptr);
      vkDestroyPipelineLayout(s.device, p.layout, nullptr);
      for (VkDescriptorSetLayout l : p.sets) vkDestroyDescriptorSetLayout(s.device, l, nullptr);
      vkDestroyShaderModule(s.device, p.fragment, nullptr);
    }
    vkDestroyShaderModule(s.device, s.vertex, nullptr);
    vkDestroyShaderModule(s.device, s.plain_vertex, nullptr);
    vkDestroyRenderPass(s.device, s.render_pass, nullptr);
    vkDestroyCommandPool(s.device, s.pool, nullptr);
    vkDestroyDevice(s.device, nullptr);
  }
  if (s.instance != VK_NULL_HANDLE) vkDestroyInstance(s.instance, nullptr);
}

std::string Runner::DeviceName() const { return state_->properties.deviceName; }

// The runner is created at the first call and kept until the program ends, so its callers share
// one device and one program cache. If the constructor throws, the next call tries again.
Runner& Runner::Shared() {
  static Runner runner;
  return runner;
}

Image Runner::Run(const ShaderInterface& shader, const Frame& frame) {
  State& s = *state_;
  // Checked before anything is created. vkCmdPushConstants later reads count values straight from
  // the vector, so a shorter one would be read past its end. For a pass without push constants,
  // frame.pushed is ignored.
  if (shader.pushed && frame.pushed.size() != shader.pushed->count)
    throw std::runtime_error("the frame pushes " + std::to_string(frame.pushed.size()) + " values, the pass reads " +
                             std::to_string(shader.pushed->count));
  const State::Program& program = s.GetProgram(shader);
  VkDevice device = s.device;
  // Everything created for this draw, destroyed in reverse order at the end.
  std::vector<std::function<void()>> cleanup;
  // Its destructor runs on a normal return and on a throw from any check below, so a missing
  // texture releases what was made before it. It must be declared after the list, so that it is
  // destroyed while the list still exists.
  struct Cleanup {
    std::vector<std::function<void()>>& list;
    ~Cleanup() {
      for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
    }
  } run_cleanup{cleanup};

  // Creates a buffer in memory that the CPU can write and read directly; coherent memory needs no
  // flush or invalidate calls. The buffer stays mapped until its memory is freed, which lets the
  // caller keep the pointer returned through mapped. A null data leaves the contents unset, as the
  // read-back buffer does.
  auto make_buffer = [&](VkDeviceSize size, VkBufferUsageFlags usage, const void* data,
                         void** mapped) {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    VkBuffer buffer;
    Check(vkCreateBuffer(device, &info, nullptr, &buffer), "vkCreateBuffer");
    // The lambdas capture by value, because these local handles are gone by the time the list
    // runs.
    cleanup.push_back([=] { vkDestroyBuffer(device, buffer, nullptr); });
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device, buffer, &req);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = s.MemoryType(
        req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory memory;
    Check(vkAllocateMemory(device, &alloc, nullptr, &memory), "vkAllocateMemory");
    cleanup.push_back([=] { vkFreeMemory(device, memory, nullptr); });
    Check(vkBindBufferMemory(device, buffer, memory, 0), "vkBindBufferMemory");
    void* p;
    Check(vkMapMemory(device, memory, 0, size, 0, &p), "vkMapMemory");
    if (data != nullptr) std::memcpy(p, data, size);
    if (mapped != nullptr) *mapped = p;
    return buffer;
  };

  // Images use optimal tiling, whose memory layout belongs to the driver, so the CPU never writes
  // them directly; texels go through a staging buffer. That is also why no memory flags are
  // requested.
  auto make_image = [&](VkImageType type, VkExtent3D extent, std::uint32_t levels,
                        std::uint32_t layers, VkImageUsageFlags usage) {
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = type;
    info.format = kFormat;
    info.extent = extent;
    info.mipLevels = levels;
    info.arrayLayers = layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage image;
    Check(vkCreateImage(device, &info, nullptr, &image), "vkCreateImage");
    cleanup.push_back([=] { vkDestroyImage(device, image, nullptr); });
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device, image, &req);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = s.MemoryType(req.memoryTypeBits, 0);
    VkDeviceMemory memory;
    Check(vkAllocateMemory(device, &alloc, nullptr, &memory), "vkAllocateMemory");
    cleanup.push_back([=] { vkFreeMemory(device, memory, nullptr); });
    Check(vkBindImageMemory(device, image, memory, 0), "vkBindImageMemory");
    return image;
  };

  VkCommandBufferAllocateInfo cb_info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cb_info.commandPool = s.pool;
  cb_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cb_info.commandBufferCount = 1;
  VkCommandBuffer cmd;
  Check(vkAllocateCommandBuffers(device, &cb_info, &cmd), "vkAllocateCommandBuffers");
  cleanup.push_back([=] { vkFreeCommandBuffers(device, s.pool, 1, &cmd); });
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  // Recording starts before the textures are made, because the loop below records each upload into
  // this command buffer. The uploads thus run ahead of the draw in the same submission.
  Check(vkBeginCommandBuffer(cmd, &begin), "vkBeginCommandBuffer");

  // Moves all levels and layers of an image to a new layout. The stage and access masks are the
  // broadest ones, so work before the barrier is finished and visible to work after it, whichever
  // commands those are. Starting from UNDEFINED discards the contents, which suits an image about
  // to be filled.
  auto barrier = [&](VkImage image, VkImageLayout from, VkImageLayout to, std::uint32_t levels,
                     std::uint32_t layers) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, layers};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &b);
  };

  // Textures: uploaded level by level, all layers or depth slices at once.
  std::map<int, VkImageView> views;
  // The loop follows the pass's registers, not the frame's, so extra textures in the frame are
  // ignored.
  for (int reg : shader.textures) {
    const auto found = frame.textures.find(reg);
    if (found == frame.textures.end())
      throw std::runtime_error("the frame has no texture t" + std::to_string(reg));
    const Texture& t = found->second;
    const bool is3d = t.type == Texture::Type::k3D;
    const std::uint32_t levels = std::uint32_t(t.levels.size());
    // A 3D image has a single array layer and keeps its slices in the extent's depth, which
    // shrinks with the level. An array keeps its layer count at every level.
    const std::uint32_t layers = is3d ? 1 : t.layers;
    VkImage image = make_image(is3d ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D,
                               {t.width, t.height, is3d ? t.depth : 1}, levels, layers,
                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    std::vector<Float4> staging;
    std::vector<VkBufferImageCopy> regions;
    for (std::uint32_t l = 0; l < levels; ++l) {
      VkBufferImageCopy r{};
      // The offset is taken before this level is appended, so it points at the level's first
      // texel. For a 192 x 144 picture with two levels, level 1 starts after 27648 texels, at byte
      // 442368. The row length stays 0, meaning tightly packed, which matches Texture's order of
      // x, y, slice.
      r.bufferOffset = staging.size() * sizeof(Float4);
      r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, l, 0, layers};
      r.imageExtent = {t.Width(l), t.Height(l), is3d ? t.Depth(l) : 1};
      regions.push_back(r);
      staging.insert(staging.end(), t.levels[l].begin(), t.levels[l].end());
    }
    // The copy is only recorded here and runs at submission, so this buffer has to live until the
    // queue is idle; the cleanup list takes care of that.
    VkBuffer buffer = make_buffer(staging.size() * sizeof(Float4), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                  staging.data(), nullptr);
    barrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, levels, layers);
    vkCmdCopyBufferToImage(cmd, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           std::uint32_t(regions.size()), regions.data());
    barrier(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            levels, layers);
    VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view_info.image = image;
    view_info.viewType = ViewType(t.type);
    view_info.format = kFormat;
    view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, layers};
    VkImageView view;
    Check(vkCreateImageView(device, &view_info, nullptr, &view), "vkCreateImageView");
    cleanup.push_back([=] { vkDestroyImageView(device, view, nullptr); });
    views[reg] = view;
  }

  std::map<int, VkSampler> samplers;
  for (int reg : shader.samplers) {
    const auto found = frame.samplers.find(reg);
    // A register without an entry gets the default sampler, linear in both respects, rather than
    // an error as for textures and constant buffers.
    const Sampler desc = found == frame.samplers.end() ? Sampler{} : found->second;
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = info.minFilter = desc.linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = desc.linear_mips ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // The zero-initialised maxLod would clamp every read to level 0; this value leaves all levels
    // reachable.
    info.maxLod = VK_LOD_CLAMP_NONE;
    VkSampler sampler;
    Check(vkCreateSampler(device, &info, nullptr, &sampler), "vkCreateSampler");
    cleanup.push_back([=] { vkDestroySampler(device, sampler, nullptr); });
    samplers[reg] = sampler;
  }

  std::map<int, VkBuffer> cbuffers;
  for (int reg : shader.cbuffers) {
    const auto found = frame.cbuffers.find(reg);
    if (found == frame.cbuffers.end())
      throw std::runtime_error("the frame has no constant buffer b" + std::to_string(reg));
    // The buffer is as large as the frame's rows, so 658 rows give 10528 bytes. The frame must
    // supply as many rows as the shader declares.
    cbuffers[reg] = make_buffer(found->second.size() * sizeof(Float4),
                                VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, found->second.data(), nullptr);
  }
  // Thirteen floats fill three rows and one float of a fourth, so the buffer has four rows, 64
  // bytes, and its last three floats are zero.
  std::array<float, 16> injection_rows{};  // whole rows of four floats
  std::copy(frame.injection.begin(), frame.injection.end(), injection_rows.begin());
  VkBuffer injection = make_buffer(sizeof(injection_rows), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                   injection_rows.data(), nullptr);

  // Descriptors.
  const VkDescriptorPoolSize sizes[] = {
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 32}, {VK_DESCRIPTOR_TYPE_SAMPLER, 32},
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 8}};
  VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  // Room for both sets of one draw. The 8 uniform buffers include the injected block, so a pass
  // can list at most seven of its own. The sets are never freed one by one; they go with the pool.
  pool_info.maxSets = 2;
  pool_info.poolSizeCount = 3;
  pool_info.pPoolSizes = sizes;
  VkDescriptorPool pool;
  Check(vkCreateDescriptorPool(device, &pool_info, nullptr, &pool), "vkCreateDescriptorPool");
  cleanup.push_back([=] { vkDestroyDescriptorPool(device, pool, nullptr); });
  VkDescriptorSetAllocateInfo set_alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  set_alloc.descriptorPool = pool;
  set_alloc.descriptorSetCount = 2;
  set_alloc.pSetLayouts = program.sets;
  VkDescriptorSet sets[2];
  Check(vkAllocateDescriptorSets(device, &set_alloc, sets), "vkAllocateDescriptorSets");

  std::vector<VkDescriptorImageInfo> image_infos;
  std::vector<VkDescriptorBufferInfo> buffer_infos;
  // The writes below keep pointers into these two vectors, so they must not reallocate before
  // vkUpdateDescriptorSets. 64 covers the pool's 32 textures and 32 samplers, and 16 is more than
  // its 8 buffers. If the pool sizes grow, these must grow too.
  image_infos.reserve(64);
  buffer_infos.reserve(16);
  std::vector<VkWriteDescriptorSet> writes;
  // The returned reference is good only until the next call, which may move the vector, so each
  // caller sets its info pointer at once.
  auto write = [&](VkDescriptorSet set, int binding, VkDescriptorType type) -> VkWriteDescriptorSet& {
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = set;
    w.dstBinding = std::uint32_t(binding);
    w.descriptorCount = 1;
    w.descriptorType = type;
    return writes.emplace_back(w);
  };
  for (auto [reg, view] : views) {
    image_infos.push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
    write(sets[0], reg, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE).pImageInfo = &image_infos.back();
  }
  for (auto [reg, sampler] : samplers) {
    image_infos.push_back({sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
    write(sets[0], kSamplerBase + reg, VK_DESCRIPTOR_TYPE_SAMPLER).pImageInfo = &image_infos.back();
  }
  for (auto [reg, buffer] : cbuffers) {
    buffer_infos.push_back({buffer, 0, VK_WHOLE_SIZE});
    write(sets[0], kCbufferBase + reg, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER).pBufferInfo =
        &buffer_infos.back();
  }
  buffer_infos.push_back({injection, 0, VK_WHOLE_SIZE});
  write(sets[1], kCbufferBase + kInjectionRegister, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER).pBufferInfo =
      &buffer_infos.back();
  // The sets must be filled before they are bound below, since updating a bound set would
  // invalidate the command buffer.
  vkUpdateDescriptorSets(device, std::uint32_t(writes.size()), writes.data(), 0, nullptr);

  // The target and its read-back buffer.
  VkImage target = make_image(VK_IMAGE_TYPE_2D, {frame.width, frame.height, 1}, 1, 1,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  view_info.image = target;
  view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view_info.format = kFormat;
  view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageView target_view;
  Check(vkCreateImageView(device, &view_info, nullptr, &target_view), "vkCreateImageView");
  cleanup.push_back([=] { vkDestroyImageView(device, target_view, nullptr); });
  VkFramebufferCreateInfo fb_info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  fb_info.renderPass = s.render_pass;
  fb_info.attachmentCount = 1;
  fb_info.pAttachments = &target_view;
  fb_info.width = frame.width;
  fb_info.height = frame.height;
  fb_info.layers = 1;
  VkFramebuffer framebuffer;
  Check(vkCreateFramebuffer(device, &fb_info, nullptr, &framebuffer), "vkCreateFramebuffer");
  cleanup.push_back([=] { vkDestroyFramebuffer(device, framebuffer, nullptr); });
  void* readback_data = nullptr;
  const VkDeviceSize readback_size = VkDeviceSize(frame.width) * frame.height * sizeof(Float4);
  VkBuffer readback =
      make_buffer(readback_size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, &readback_data);

  // All zeros: a pixel that the triangle did not cover would read back as (0, 0, 0, 0).
  VkClearValue clear{};
  VkRenderPassBeginInfo rp_begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  rp_begin.renderPass = s.render_pass;
  rp_begin.framebuffer = framebuffer;
  rp_begin.renderArea = {{0, 0}, {frame.width, frame.height}};
  rp_begin.clearValueCount = 1;
  rp_begin.pClearValues = &clear;
  vkCmdBeginRenderPass(cmd, &rp_begin, VK_SUBPASS_CONTENTS_INLINE);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, program.pipeline);
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, program.layout, 0, 2, sets, 0,
                          nullptr);
  if (shader.pushed) {
    // Stages, offset and size repeat the range in the pipeline layout. In this branch the frame's
    // scale and offset are not sent.
    vkCmdPushConstants(cmd, program.layout, shader.pushed->stages, shader.pushed->first * 4,
                       shader.pushed->count * 4, frame.pushed.data());
  } else {
    const PushConstants push{{frame.scale[0], frame.scale[1]}, {frame.offset[0], frame.offset[1]}};
    vkCmdPushConstants(cmd, program.layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(push), &push);
  }
  // The height is positive, so y runs downwards and row 0 is the top one, the same counting as in
  // Frame::Attribute and Image::At.
  const VkViewport viewport{0, 0, float(frame.width), float(frame.height), 0, 1};
  const VkRect2D scissor{{0, 0}, {frame.width, frame.height}};
  vkCmdSetViewport(cmd, 0, 1, &viewport);
  vkCmdSetScissor(cmd, 0, 1, &scissor);
  // One triangle of three vertices has to cover the whole target.
  vkCmdDraw(cmd, 3, 1, 0, 0);
  vkCmdEndRenderPass(cmd);
  // Row length and image height stay 0, so rows are packed without padding. The texel at (x, y)
  // lands at index y * width + x, where Image::At looks for it.
  VkBufferImageCopy copy{};
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {frame.width, frame.height, 1};
  vkCmdCopyImageToBuffer(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback, 1, &copy);
  Check(vkEndCommandBuffer(cmd), "vkEndCommandBuffer");

  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &cmd;
  Check(vkQueueSubmit(s.queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit");
  // Blocks until the draw and the copy are done. Only then does the mapped buffer hold the
  // picture, and only then may the cleanup destroy objects that the commands used.
  Check(vkQueueWaitIdle(s.queue), "vkQueueWaitIdle");

  Image out;
  out.width = frame.width;
  out.height = frame.height;
  out.pixels.resize(std::size_t(frame.width) * frame.height);
  // The pixels are copied out before the cleanup runs, because freeing the memory ends the
  // mapping.
  std::memcpy(out.pixels.data(), readback_data, readback_size);
  return out;
}

}  // namespace shadertest

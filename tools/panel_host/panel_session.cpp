/*
 * Drives the panel like a player, without a window or a graphics device. Open creates the ImGui
 * context and attaches the settings; after that each action sets a pointer and plays whole frames,
 * in which the registered overlay draws inside an ImGui window between the frame checks. Settle
 * repeats a frame until the drawing stops changing, and Find reads the widgets noted in the last
 * frame to aim the next action. Shoot turns the last draw data into a cropped picture. Close must
 * come before the next Open.
 */
#include "tools/panel_host/panel_session.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "addon/game_panel.hpp"
#include "addon/settings_table.hpp"
#include "addon/status.hpp"
#include "tools/panel_host/native_binding.hpp"
#include "utils/settings/overlay.hpp"
#include "utils/settings/settings.hpp"

namespace panel_host {

namespace {

// U+F0E2 comes from the overlay's icon font, which this host does not have:
// DejaVu's "anticlockwise open circle arrow" stands in for it.
constexpr ImWchar kResetGlyph = 0xF0E2;
constexpr ImWchar kStandIn = 0x21BA;
constexpr const char* kStandInFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr int kMaxSettleFrames = 30;
constexpr int kDragSteps = 6;
// The window's distance from the canvas' corner, and the backdrop kept
// around the windows in a picture.
constexpr float kInset = 12;

struct Session {
  Options options;
  ImGuiContext* context = nullptr;
  Pointer pointer;
  int frames = 0;  // played since Open
  std::vector<std::string> faults;
  // Written only by Settle, so its first comparison is with the last settled drawing, not with
  // single frames played in between.
  std::vector<unsigned char> last_draw;  // the last frame's draw data, as bytes
};

Session& Current() {
  static Session session;
  return session;
}

void AddFonts(ImGuiIO& io, float size) {
  ImFontConfig base;
  base.SizePixels = size;
  ImFont* font = io.Fonts->AddFontDefault(&base);
  if (std::filesystem::exists(kStandInFont)) {
    // First and last character, ended by 0: just one glyph is merged. ImGui keeps the pointer and
    // reads it at Build.
    static const ImWchar range[] = {kStandIn, kStandIn, 0};
    ImFontConfig merge;
    merge.MergeMode = true;
    merge.PixelSnapH = true;
    io.Fonts->AddFontFromFileTTF(kStandInFont, size, &merge, range);
  }
  io.Fonts->Build();
  // ImGui allows a remap only once the font is built.
  font->AddRemapChar(kResetGlyph, kStandIn);
}

// The frame's draw data as bytes, to tell when ImGui has settled.
std::vector<unsigned char> DrawBytes(const ImDrawData& data) {
  std::vector<unsigned char> bytes;
  auto add = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
  };
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    add(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    add(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      add(&cmd.ClipRect, sizeof cmd.ClipRect);
      add(&cmd.ElemCount, sizeof cmd.ElemCount);
    }
  }
  return bytes;
}

void Point(const Pointer& pointer) { Settle(pointer); }

}  // namespace

void Open(const Options& options) {
  Session& session = Current();
  // Faults stay: a program that plays several sessions reports them all.
  std::vector<std::string> faults = std::move(session.faults);
  session = Session{};
  session.faults = std::move(faults);
  session.options = options;
  // ImGui makes a new context current only when none is, so an earlier session must have been
  // closed.
  session.context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // With no ini file, nothing is carried from one run to the next.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(options.canvas_width), static_cast<float>(options.canvas_height));
  io.DeltaTime = kFrameSeconds;
  io.MouseDrawCursor = true;  // the pointer shows in the pictures
  AddFonts(io, options.font_size);
  ImGui::StyleColorsDark();

  // Emptied before the settings attach, so that no entry of an earlier session is there by then.
  Config().clear();
  OpenedAddresses().clear();
  utils::settings::Attach(1, addon::GameSettings(), addon::OnPresetsOff, nullptr);
}

void Close() {
  Session& session = Current();
  utils::settings::Attach(0, {}, nullptr, nullptr);
  if (session.context != nullptr) ImGui::DestroyContext(session.context);
  session.context = nullptr;
}

void PlayFrame(const Pointer& pointer) {
  Session& session = Current();
  ImGuiIO& io = ImGui::GetIO();
  session.pointer = pointer;
  // Input has to be in place before NewFrame, which works out clicks and hovering from it.
  io.MousePos = ImVec2(pointer.x, pointer.y);
  io.MouseDown[0] = pointer.down;
  ImGui::NewFrame();

  // As the host's overlay shows an add-on's panel: a window of its title,
  // here near the canvas' corner, as tall as its content.
  ImGui::SetNextWindowPos(ImVec2(kInset, kInset), ImGuiCond_Always);
  // A height of 0 lets ImGui fit the window to its content.
  ImGui::SetNextWindowSize(ImVec2(session.options.window_width, 0), ImGuiCond_Always);
  const bool shown = ImGui::Begin(utils::overlay::kTitle, nullptr,
                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
  BeginPanelFrame();
  const host::overlay_callback overlay = RegisteredOverlay();
  if (shown && overlay != nullptr) overlay(nullptr);
  ++session.frames;
  // Runs before End, while the panel's window is still current. The first frame after Open is
  // number 1.
  for (const std::string& fault : EndPanelFrame()) {
    session.faults.push_back("frame " + std::to_string(session.frames) + ": " + fault);
  }
  ImGui::End();
  ImGui::Render();
}

int Settle(const Pointer& pointer) {
  Session& session = Current();
  int frames = 0;
  while (frames < kMaxSettleFrames) {
    PlayFrame(pointer);
    ++frames;
    std::vector<unsigned char> now = DrawBytes(*ImGui::GetDrawData());
    const bool same = now == session.last_draw;
    session.last_draw = std::move(now);
    // One equal frame is not enough, as input may show its effect a frame later. An unchanged
    // panel therefore plays 2 frames; one that never comes to rest stops at 30.
    if (same && frames >= 2) break;
  }
  return frames;
}

std::vector<std::string>& Faults() { return Current().faults; }
const Pointer& LastPointer() { return Current().pointer; }

const Item* Find(const std::string& label) {
  for (const Item& item : Items()) {
    if (item.label == label) return &item;
  }
  return nullptr;
}

const Item* FindReset(const std::string& label) {
  const std::vector<Item>& items = Items();
  bool after = false;
  for (const Item& item : items) {
    // A prefix test on the ID string. It stands before the label test, so the search begins with
    // the item after the labelled one.
    if (after && item.scope.rfind("##Reset", 0) == 0) return &item;
    if (item.label == label) after = true;
  }
  return nullptr;
}

// Aims at the middle of the frame, not of the whole item, whose label may lie to the right.
void Hover(const Item& item) { Point({(item.x0 + item.frame_x1) * 0.5f, (item.y0 + item.y1) * 0.5f, false}); }

void Click(const Item& item) {
  const float x = (item.x0 + item.frame_x1) * 0.5f;
  const float y = (item.y0 + item.y1) * 0.5f;
  // Hover, press and release each need a frame of their own: an ImGui button fires when the
  // pointer is let go over the item it was pressed on.
  PlayFrame({x, y, false});
  PlayFrame({x, y, true});
  PlayFrame({x, y, false});
  Point({x, y, false});
}

float SliderX(const Item& slider, float fraction, float steps) {
  const float width = slider.frame_x1 - slider.x0;
  // Aimed as a player aims: a choice at the middle of its share of the
  // frame, a value at its share of the frame's width.
  if (steps > 1) return slider.x0 + width * (fraction * (steps - 1) + 0.5f) / steps;
  return slider.x0 + width * std::clamp(fraction, 0.0f, 1.0f);
}

void Drag(const Item& slider, float x_from, float x_to) {
  const float y = (slider.y0 + slider.y1) * 0.5f;
  PlayFrame({x_from, y, false});
  // Step 0 presses at the start and six moves follow: from 100 to 160 the pointer visits 100, 110
  // and so on up to 160.
  for (int step = 0; step <= kDragSteps; ++step) {
    PlayFrame({x_from + (x_to - x_from) * static_cast<float>(step) / kDragSteps, y, true});
  }
  // The button stays down, so a picture can show the drag; Release ends it.
  Point({x_to, y, true});
}

void Release() {
  Pointer pointer = LastPointer();
  pointer.down = false;
  PlayFrame(pointer);
  Point(pointer);
}

void ShowDisplay(const addon::status::DisplayFacts& display) {
  addon::status::NoteDisplay(display);
  addon::status::NoteDeviceApi("d3d12");
  const bool hdr = display.mode == addon::status::DisplayMode::hdr_pq ||
                   display.mode == addon::status::DisplayMode::hdr_scrgb;
  // Without HDR the peak setting keeps its default.
  if (!hdr) return;
  // As the swap-chain hook (game_panel.cpp) treats a peak the slider can hold.
  const std::lock_guard<std::mutex> guard(utils::settings::SettingsLock());
  utils::settings::Setting* peak = utils::settings::FindSetting(addon::GameSettings(), "ToneMapPeakNits");
  // A peak outside the setting's range is left out as well.
  if (peak == nullptr || !utils::settings::WithinRange(*peak, display.peak_nits)) return;
  utils::settings::ChangeDefault(*peak, display.peak_nits);
  peak->resettable = true;
}

void Presents(int count, bool shaders_found) {
  std::array<addon::status::PassFrame, addon::status::kPassCount> passes{};
  addon::status::InjectionFrame injection{};
  if (shaders_found) {
    for (auto& pass : passes) pass = {true, true};
    injection.whole = true;
  }
  for (int i = 0; i < count; ++i) addon::status::NotePresent(passes, injection);
}

// Plays no frame itself: it draws what the last Render left, so a frame must have been played
// first.
Picture Shoot() {
  Session& session = Current();
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  const Picture canvas = Rasterise(*ImGui::GetDrawData(), session.options.canvas_width,
                                   session.options.canvas_height, session.options.backdrop,
                                   Texture{width, height, pixels});
  // Cut to the windows the frame showed (the panel and any tooltip).
  ImRect shown(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (const ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && !window->Hidden) shown.Add(window->Rect());
  }
  const int margin = static_cast<int>(kInset);
  // A window starting at 12 gives a crop that starts at 0; rounding outwards keeps partly covered
  // pixels.
  const int x0 = static_cast<int>(std::floor(shown.Min.x)) - margin;
  const int y0 = static_cast<int>(std::floor(shown.Min.y)) - margin;
  const int x1 = static_cast<int>(std::ceil(shown.Max.x)) + margin;
  const int y1 = static_cast<int>(std::ceil(shown.Max.y)) + margin;
  return Crop(canvas, x0, y0, x1 - x0, y1 - y0);
}

}  // namespace panel_host

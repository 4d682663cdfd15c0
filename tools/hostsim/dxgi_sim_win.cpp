/*
 * Stands in for a DXGI swap chain and the display it is on, so that code asking for a display's
 * colour space and luminance can run without either. CreateSwapChain hands out a fake whose
 * GetContainingOutput creates a fake output, and that output's GetDesc1 reports the configured
 * display. At the steps on this path, the options or an installed probe can force a failure. Both
 * fakes share one process-wide count of references, which shows whether a caller released what it
 * took.
 */
#include "tools/hostsim/dxgi_sim_win.hpp"

#include <atomic>

namespace hostsim::dxgi {

namespace {

// Counts references, not objects: one fake held three times adds 3.
std::atomic<long> live_references{0};
std::atomic<FaultProbe> fault_probe{nullptr};

// The probe is read once into a local, so another thread clearing it between the test and the call
// cannot cause a call through null. With no probe set, no step fails here.
bool Fails(const char* step) {
  const FaultProbe probe = fault_probe.load();
  return probe != nullptr && probe(step);
}

// Reference counting shared by the fakes; the object deletes itself at zero.
template <typename Self>
class Counted {
 protected:
  // The shared total and the object's own count must move together, or LiveReferences would no
  // longer tell whether references are outstanding.
  ULONG AddReference() {
    live_references.fetch_add(1);
    return static_cast<ULONG>(++references_);
  }
  // The derived object passes itself in because this base has no virtual destructor; deleting
  // through Self runs the right one.
  ULONG ReleaseReference(Self* self) {
    live_references.fetch_sub(1);
    // The decrement is atomic and its result is kept in a local, so just one releaser sees zero,
    // and the return value does not touch the object after it is deleted.
    const long left = --references_;
    if (left == 0) delete self;
    return static_cast<ULONG>(left);
  }
  // Counts the reference the creator holds from the start, matching the initial 1 of references_;
  // changing one without the other would unbalance the total.
  Counted() { live_references.fetch_add(1); }

 private:
  std::atomic<long> references_{1};
};

// One display as seen through DXGI. Counted is a private base, so outside code can change the
// count only through AddRef and Release.
class FakeOutput final : public IDXGIOutput6, Counted<FakeOutput> {
 public:
  explicit FakeOutput(const Display& display) : display_(display) {}
  virtual ~FakeOutput() = default;

  // Supports the basic interfaces unconditionally and IDXGIOutput1 to IDXGIOutput6 as one group,
  // so a display without output6 also refuses the older numbered ones. On refusal the out pointer
  // is null and no reference is added.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The probe is asked before the numbered ids are compared, so with has_output6 set, a query
    // for an unrelated interface reaches it too. A probe that counts its calls will see those
    // queries.
    const bool wanted = riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) ||
                        riid == __uuidof(IDXGIOutput) ||
                        (display_.has_output6 && !Fails("dxgi_output6") &&
                         (riid == __uuidof(IDXGIOutput1) || riid == __uuidof(IDXGIOutput2) ||
                          riid == __uuidof(IDXGIOutput3) || riid == __uuidof(IDXGIOutput4) ||
                          riid == __uuidof(IDXGIOutput5) || riid == __uuidof(IDXGIOutput6)));
    if (!wanted) return E_NOINTERFACE;
    // The reference belongs to the caller, who owes a Release. One pointer serves for each
    // supported interface because they form a single inheritance chain.
    AddRef();
    *out = static_cast<IDXGIOutput6*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(this); }

  // Describes the display from the configured colour space and peak luminance. A null argument is
  // rejected before the probe is asked, and both kinds of failure leave the caller's structure
  // unwritten.
  HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_OUTPUT_DESC1* desc) override {
    if (desc == nullptr) return E_INVALIDARG;
    if (display_.desc_fails || Fails("dxgi_desc1")) return DXGI_ERROR_DEVICE_REMOVED;
    *desc = {};
    // Fields not set from here on stay zero, among them the device name, monitor handle, desktop
    // coordinates and colour primaries.
    desc->AttachedToDesktop = TRUE;
    // The ordinary sRGB colour space reports 8 bits per colour and others 10, so an HDR10 display
    // with the PQ curve and BT.2020 primaries shows up as 10.
    desc->BitsPerColor = display_.color_space == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ? 8 : 10;
    desc->ColorSpace = display_.color_space;
    desc->MinLuminance = 0.01f;
    desc->MaxLuminance = display_.max_luminance;
    // The full-frame value equals the peak, so a caller cannot tell from this fake which of the
    // two it has read.
    desc->MaxFullFrameLuminance = display_.max_luminance;
    return S_OK;
  }

  // Nothing below is asked by the add-on.
  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void *) override { return E_NOTIMPL; }
  // Like the other stubs, this leaves its arguments alone, so a caller must check the result
  // before reading an out parameter.
  HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT *, void *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetParent(REFIID, void **) override { return E_NOTIMPL; }
  // The older description is not filled in; display data is available through GetDesc1 alone.
  HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT, UINT, UINT *, DXGI_MODE_DESC *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC *, DXGI_MODE_DESC *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitForVBlank() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown *, WINBOOL) override { return E_NOTIMPL; }
  void STDMETHODCALLTYPE ReleaseOwnership() override {}
  HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDisplayModeList1(DXGI_FORMAT, UINT, UINT *, DXGI_MODE_DESC1 *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindClosestMatchingMode1(const DXGI_MODE_DESC1 *, DXGI_MODE_DESC1 *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData1(IDXGIResource *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DuplicateOutput(IUnknown *, IDXGIOutputDuplication **) override { return E_NOTIMPL; }
  // Returns a truth value, not an HRESULT: E_NOTIMPL is nonzero and would read as yes.
  WINBOOL STDMETHODCALLTYPE SupportsOverlays() override { return FALSE; }
  HRESULT STDMETHODCALLTYPE CheckOverlaySupport(DXGI_FORMAT, IUnknown *, UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CheckOverlayColorSpaceSupport(DXGI_FORMAT, DXGI_COLOR_SPACE_TYPE, IUnknown *, UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DuplicateOutput1(IUnknown *, UINT, UINT, const DXGI_FORMAT *, IDXGIOutputDuplication **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CheckHardwareCompositionSupport(UINT *) override { return E_NOTIMPL; }
 private:
  // A copy, so the output goes on working after the swap chain that created it has been released.
  Display display_;
};

// The swap chain a caller starts from. It has no buffers, window or device behind it; its working
// parts are interface queries, reference counting and the way to the output.
class FakeSwapChain final : public IDXGISwapChain4, Counted<FakeSwapChain> {
 public:
  explicit FakeSwapChain(const SwapChainOptions& options) : options_(options) {}
  virtual ~FakeSwapChain() = default;

  // Follows the output's pattern: the basic interfaces up to IDXGISwapChain are answered
  // regardless, while IDXGISwapChain1 to IDXGISwapChain4 stand or fall together with is_swapchain4
  // and the probe.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // As in the output, the probe is consulted before the ids are compared, but not for the basic
    // interfaces, where the expression is already true.
    const bool wanted = riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) ||
                        riid == __uuidof(IDXGIDeviceSubObject) ||
                        riid == __uuidof(IDXGISwapChain) ||
                        (options_.is_swapchain4 && !Fails("dxgi_swapchain4") &&
                         (riid == __uuidof(IDXGISwapChain1) || riid == __uuidof(IDXGISwapChain2) ||
                          riid == __uuidof(IDXGISwapChain3) || riid == __uuidof(IDXGISwapChain4)));
    if (!wanted) return E_NOINTERFACE;
    // Counted before the pointer is handed out, so the caller's later Release is matched.
    AddRef();
    *out = static_cast<IDXGISwapChain4*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(this); }

  // Creates a new output on each call, so two calls return two distinct objects, each to be
  // released by the caller.
  HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** output) override {
    if (output == nullptr) return E_INVALIDARG;
    *output = nullptr;
    // The probe is asked only if the display has an output, so a missing one does not use up a
    // probe call. The out pointer is already null when this returns.
    if (!options_.display.has_output || Fails("dxgi_output")) return DXGI_ERROR_NOT_FOUND;
    *output = new FakeOutput(options_.display);
    // The new output starts with a count of 1, and that reference passes to the caller. The swap
    // chain keeps no pointer to it, so there is nothing to release here.
    return S_OK;
  }

  // Nothing below is asked by the add-on.
  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT *, void *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetParent(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Present(UINT, UINT) override { return E_NOTIMPL; }
  // There are no back buffers, so a caller that wants to draw gets an error and no resource.
  HRESULT STDMETHODCALLTYPE GetBuffer(UINT, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetFullscreenState(WINBOOL, IDXGIOutput *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFullscreenState(WINBOOL *, IDXGIOutput **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT, UINT, UINT, DXGI_FORMAT, UINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT *) override { return E_NOTIMPL; }
  // This is the swap chain's own description, unrelated to the output's GetDesc1 despite the
  // shared name.
  HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1 *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHwnd(HWND *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Present1(UINT, UINT, const DXGI_PRESENT_PARAMETERS *) override { return E_NOTIMPL; }
  WINBOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override { return FALSE; }
  HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSourceSize(UINT, UINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSourceSize(UINT *, UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT *) override { return E_NOTIMPL; }
  // The return type has no room for an error code, so a null handle says there is nothing to wait
  // on.
  HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() override { return nullptr; }
  HRESULT STDMETHODCALLTYPE SetMatrixTransform(const DXGI_MATRIX_3X2_F *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMatrixTransform(DXGI_MATRIX_3X2_F *) override { return E_NOTIMPL; }
  // An index cannot report failure either, so it stays 0; no frames are presented that could
  // advance it.
  UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override { return 0; }
  HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE, UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ResizeBuffers1(UINT, UINT, UINT, DXGI_FORMAT, UINT, const UINT *, IUnknown *const *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHDRMetaData(DXGI_HDR_METADATA_TYPE, UINT, void *) override { return E_NOTIMPL; }
 private:
  // Copied at creation, so later changes to the caller's options do not reach an existing swap
  // chain.
  SwapChainOptions options_;
};

}  // namespace

// The caller owns the first reference. Returning a bare IUnknown makes it query for the interface
// it needs, which is where is_swapchain4 and the probe take effect.
IUnknown* CreateSwapChain(const SwapChainOptions& options) {
  return static_cast<IDXGISwapChain4*>(new FakeSwapChain(options));
}

// Creating a swap chain, querying IDXGISwapChain4, getting the output and querying IDXGIOutput6
// brings the count from 0 to 4, and four releases bring it back to 0.
long LiveReferences() { return live_references.load(); }

// Takes effect at once for existing fakes as well, because the probe is looked up at each step;
// null turns it off. The probe may be called from whichever thread uses a fake.
void SetFaultProbe(FaultProbe probe) { fault_probe.store(probe); }

}  // namespace hostsim::dxgi

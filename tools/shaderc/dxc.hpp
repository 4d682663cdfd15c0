// The few interfaces of dxcompiler.dll that the shader build and the container
// tests use. mingw ships no dxcapi.h, so they are declared here: the GUIDs and
// the order of the virtual methods are the DLL's binary contract (methods this
// code never calls are declared with opaque parameters to keep the order).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <string_view>

namespace dxc {

// DxcBuffer.
struct Buffer {
  const void* ptr;
  SIZE_T size;
  UINT encoding;  // 0 = binary, 65001 = UTF-8
};

inline constexpr UINT kUtf8 = 65001;

inline constexpr GUID kClsidCompiler = {
    0x73e22d93, 0xe6ce, 0x47f3, {0xb5, 0xbf, 0xf0, 0x66, 0x4f, 0x39, 0xc1, 0xb0}};
inline constexpr GUID kClsidUtils = {
    0x6245d6af, 0x66e0, 0x48fd, {0x80, 0xb4, 0x4d, 0x27, 0x17, 0x96, 0x74, 0x8c}};
inline constexpr GUID kIidCompiler3 = {
    0x228b4687, 0x5a6a, 0x4730, {0x90, 0x0c, 0x97, 0x02, 0xb2, 0x20, 0x3f, 0x54}};
inline constexpr GUID kIidUtils = {
    0x4605c4cb, 0x2019, 0x492a, {0xad, 0xa4, 0x65, 0xf2, 0x0b, 0xb7, 0xd6, 0x7f}};
inline constexpr GUID kIidOperationResult = {
    0xcedb484a, 0xd4e9, 0x445a, {0xb9, 0x91, 0xca, 0x21, 0xca, 0x15, 0x7d, 0xc2}};
inline constexpr GUID kIidBlob = {
    0x8ba5fb08, 0x5195, 0x40e2, {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};
inline constexpr GUID kIidIncludeHandler = {
    0x7f61fc7d, 0x950d, 0x467f, {0xb3, 0xe3, 0x3c, 0x02, 0xfb, 0x49, 0x18, 0x7c}};
// ID3D12ShaderReflection, as CreateReflection expects it.
inline constexpr GUID kIidShaderReflection = {
    0x5a58797d, 0xa72c, 0x478d, {0x8b, 0xa2, 0xef, 0xc6, 0xb0, 0xef, 0xe8, 0x8e}};

struct IDxcBlob : IUnknown {
  virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetBufferSize() = 0;
};

struct IDxcBlobEncoding : IDxcBlob {
  virtual HRESULT STDMETHODCALLTYPE GetEncoding(BOOL* known, UINT32* code_page) = 0;
};

struct IDxcIncludeHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE LoadSource(LPCWSTR file_name, IDxcBlob** source) = 0;
};

struct IDxcOperationResult : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResult(IDxcBlob** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetErrorBuffer(IDxcBlobEncoding** errors) = 0;
};

struct IDxcCompiler3 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Compile(const Buffer* source, LPCWSTR* arguments,
                                            UINT32 argument_count,
                                            IDxcIncludeHandler* include_handler, REFIID iid,
                                            LPVOID* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disassemble(const Buffer* object, REFIID iid,
                                                LPVOID* result) = 0;
};

struct IDxcUtils : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateBlobFromBlob(void*, UINT32, UINT32, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateBlobFromPinned(LPCVOID, UINT32, UINT32, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveToBlob(LPCVOID, void*, UINT32, UINT32, void**) = 0;
  // Copies the data.
  virtual HRESULT STDMETHODCALLTYPE CreateBlob(LPCVOID data, UINT32 size, UINT32 code_page,
                                               IDxcBlobEncoding** blob) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadFile(LPCWSTR, UINT32*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateReadOnlyStreamFromBlob(void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDefaultIncludeHandler(IDxcIncludeHandler**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBlobAsUtf8(void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBlobAsWide(void*, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDxilContainerPart(const Buffer*, UINT32, void**,
                                                         UINT32*) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateReflection(const Buffer* data, REFIID iid,
                                                     void** reflection) = 0;
};

using CreateInstanceFn = HRESULT(WINAPI*)(REFCLSID clsid, REFIID iid, LPVOID* out);

// Owns one reference of a COM object.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p_ != nullptr) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** put() { return &p_; }
  void** put_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// The build runs on Linux and hands Wine programs the host's absolute paths;
// Wine's drive Z: is the host's root.
inline std::wstring WindowsPath(std::string_view path) {
  std::wstring out;
  if (!path.empty() && path.front() == '/') out = L"Z:";
  for (char c : path) out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

// The inverse for what the build reads back (depfiles): Z:\a\b becomes /a/b.
inline std::string HostPath(std::wstring_view path) {
  if (path.size() >= 2 && (path[0] == L'Z' || path[0] == L'z') && path[1] == L':')
    path.remove_prefix(2);
  std::string out;
  for (wchar_t c : path) out += c == L'\\' ? '/' : static_cast<char>(c);
  return out;
}

// Loads dxcompiler.dll from `dll_path` (a host path or a Windows path) and
// returns its DxcCreateInstance, or null.
inline CreateInstanceFn LoadCompiler(std::string_view dll_path) {
  HMODULE module = LoadLibraryW(WindowsPath(dll_path).c_str());
  if (module == nullptr) return nullptr;
  return reinterpret_cast<CreateInstanceFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "DxcCreateInstance")));
}

}  // namespace dxc

// shaderc: compiles one HLSL pixel shader to a signed DXIL container with
// dxcompiler.dll and writes it as a byte array into a C++ source that the
// add-on embeds. Runs under Wine during the build.
//
//   shaderc --dxc DLL --symbol NAME --out FILE.cpp [--depfile FILE.d]
//           [--disasm FILE.txt] [-I DIR]... SOURCE.hlsl
//
// Shader model 6.7, entry main, warnings are errors, no root signature in the
// container. A failed compile prints the compiler's messages (file:line:col)
// and exits with 1, so the build stops there.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/shaderc/dxc.hpp"

namespace {

struct Options {
  std::string dxc, symbol, out, depfile, disasm, source;
  std::vector<std::string> include_dirs;
};

bool ReadWholeFile(const std::wstring& path, std::string& data) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) != 0;
  if (ok) {
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = data.empty() ||
         (ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &read, nullptr) != 0 &&
          read == data.size());
  }
  CloseHandle(file);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& data) {
  std::ofstream out(dxc::WindowsPath(path).c_str(), std::ios::binary | std::ios::trunc);
  out << data;
  return static_cast<bool>(out.flush());
}

// Serves #include from the file system and remembers every file it served,
// for the depfile.
class IncludeHandler final : public dxc::IDxcIncludeHandler {
 public:
  explicit IncludeHandler(dxc::IDxcUtils* utils) : utils_(utils) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualGUID(iid, dxc::kIidIncludeHandler) || IsEqualGUID(iid, IID_IUnknown)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack for the whole compile.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE LoadSource(LPCWSTR file_name, dxc::IDxcBlob** source) override {
    *source = nullptr;
    std::string host = Normalise(dxc::HostPath(file_name));
    std::string data;
    // The compiler sees the host's absolute names as relative to the current
    // directory and asks for "./work/..."; the rooted name is the one meant.
    if (host.rfind("./", 0) == 0 && ReadWholeFile(dxc::WindowsPath(host.substr(1)), data))
      host.erase(0, 1);
    else if (!ReadWholeFile(dxc::WindowsPath(host), data))
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    dxc::IDxcBlobEncoding* blob = nullptr;
    HRESULT hr = utils_->CreateBlob(data.data(), static_cast<UINT32>(data.size()), dxc::kUtf8, &blob);
    if (FAILED(hr)) return hr;
    files_.insert(host);
    *source = blob;
    return S_OK;
  }

  const std::set<std::string>& files() const { return files_; }

 private:
  // The compiler joins directories and names with "./" and mixed separators.
  static std::string Normalise(std::string path) {
    for (size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
    for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
    return path;
  }

  dxc::IDxcUtils* utils_;
  std::set<std::string> files_;
};

bool ParseArguments(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) return false;
      target = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--dxc") ok = value(o.dxc);
    else if (a == "--symbol") ok = value(o.symbol);
    else if (a == "--out") ok = value(o.out);
    else if (a == "--depfile") ok = value(o.depfile);
    else if (a == "--disasm") ok = value(o.disasm);
    else if (a == "-I") ok = value(o.include_dirs.emplace_back());
    else if (!a.empty() && a[0] != '-' && o.source.empty()) o.source = a;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "shaderc: bad argument '%s'\n", a.c_str());
      return false;
    }
  }
  if (o.dxc.empty() || o.symbol.empty() || o.out.empty() || o.source.empty()) {
    std::fprintf(stderr,
                 "usage: shaderc --dxc DLL --symbol NAME --out FILE.cpp [--depfile FILE.d] "
                 "[--disasm FILE.txt] [-I DIR]... SOURCE.hlsl\n");
    return false;
  }
  return true;
}

std::string BlobText(dxc::IDxcBlob* blob) {
  if (blob == nullptr) return {};
  const char* p = static_cast<const char*>(blob->GetBufferPointer());
  std::string text(p, blob->GetBufferSize());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::string EmbeddedSource(const Options& o, const unsigned char* data, size_t size) {
  std::ostringstream s;
  s << "// Generated by tools/shaderc from " << o.source << "; do not edit.\n"
    << "#include \"shaders/embedded.hpp\"\n\n"
    << "namespace shaders {\n\n"
    << "alignas(4) const unsigned char " << o.symbol << "[" << size << "] = {";
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    s << (i % 16 == 0 ? "\n    " : " ") << "0x" << kHex[data[i] >> 4] << kHex[data[i] & 15] << ',';
  }
  s << "\n};\n"
    << "const std::size_t " << o.symbol << "Size = sizeof(" << o.symbol << ");\n\n"
    << "}  // namespace shaders\n";
  return s.str();
}

// Ninja's depfile syntax: spaces in names are escaped.
std::string DepfileName(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ') out += '\\';
    out += c;
  }
  return out;
}

int Run(const Options& o) {
  dxc::CreateInstanceFn create = dxc::LoadCompiler(o.dxc);
  if (create == nullptr) {
    std::fprintf(stderr, "shaderc: cannot load DxcCreateInstance from %s\n", o.dxc.c_str());
    return 1;
  }
  dxc::Ref<dxc::IDxcCompiler3> compiler;
  dxc::Ref<dxc::IDxcUtils> utils;
  if (FAILED(create(dxc::kClsidCompiler, dxc::kIidCompiler3, compiler.put_void())) ||
      FAILED(create(dxc::kClsidUtils, dxc::kIidUtils, utils.put_void()))) {
    std::fprintf(stderr, "shaderc: dxcompiler.dll did not create its compiler\n");
    return 1;
  }

  std::string source;
  if (!ReadWholeFile(dxc::WindowsPath(o.source), source)) {
    std::fprintf(stderr, "%s: error: cannot read the file\n", o.source.c_str());
    return 1;
  }

  // The source keeps its host name, so that messages name the file as the build does.
  std::vector<std::wstring> args = {L"-T", L"ps_6_7", L"-E", L"main", L"-HV", L"2021", L"-O3",
                                    L"-WX", L"-Qstrip_rootsignature"};
  for (const std::string& dir : o.include_dirs) {
    args.push_back(L"-I");
    args.push_back(std::wstring(dir.begin(), dir.end()));
  }
  args.push_back(std::wstring(o.source.begin(), o.source.end()));
  std::vector<LPCWSTR> argv;
  for (const std::wstring& a : args) argv.push_back(a.c_str());

  IncludeHandler includes(utils.get());
  const dxc::Buffer buffer{source.data(), source.size(), dxc::kUtf8};
  dxc::Ref<dxc::IDxcOperationResult> result;
  if (FAILED(compiler->Compile(&buffer, argv.data(), static_cast<UINT32>(argv.size()), &includes,
                               dxc::kIidOperationResult, result.put_void()))) {
    std::fprintf(stderr, "%s: error: the compiler did not run\n", o.source.c_str());
    return 1;
  }
  HRESULT status = E_FAIL;
  result->GetStatus(&status);
  dxc::Ref<dxc::IDxcBlobEncoding> errors;
  result->GetErrorBuffer(errors.put());
  const std::string messages = BlobText(errors.get());
  if (!messages.empty()) std::fprintf(stderr, "%s", messages.c_str());
  if (FAILED(status)) {
    if (messages.empty()) std::fprintf(stderr, "%s: error: compilation failed\n", o.source.c_str());
    return 1;
  }

  dxc::Ref<dxc::IDxcBlob> object;
  result->GetResult(object.put());
  const auto* bytes = object ? static_cast<const unsigned char*>(object->GetBufferPointer()) : nullptr;
  const size_t size = object ? object->GetBufferSize() : 0;
  if (size < 32 || std::string_view(reinterpret_cast<const char*>(bytes), 4) != "DXBC") {
    std::fprintf(stderr, "%s: error: the compiler returned no DXIL container\n", o.source.c_str());
    return 1;
  }

  if (!WriteWholeFile(o.out, EmbeddedSource(o, bytes, size))) {
    std::fprintf(stderr, "shaderc: cannot write %s\n", o.out.c_str());
    return 1;
  }

  if (!o.disasm.empty()) {
    const dxc::Buffer container{bytes, size, 0};
    dxc::Ref<dxc::IDxcOperationResult> listing;
    dxc::Ref<dxc::IDxcBlob> text;
    if (SUCCEEDED(compiler->Disassemble(&container, dxc::kIidOperationResult, listing.put_void())))
      listing->GetResult(text.put());
    if (!WriteWholeFile(o.disasm, BlobText(text.get()))) {
      std::fprintf(stderr, "shaderc: cannot write %s\n", o.disasm.c_str());
      return 1;
    }
  }

  if (!o.depfile.empty()) {
    std::string deps = DepfileName(o.out) + ":";
    deps += " " + DepfileName(o.source);
    for (const std::string& file : includes.files()) deps += " \\\n  " + DepfileName(file);
    deps += "\n";
    if (!WriteWholeFile(o.depfile, deps)) {
      std::fprintf(stderr, "shaderc: cannot write %s\n", o.depfile.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) return 2;
  return Run(options);
}

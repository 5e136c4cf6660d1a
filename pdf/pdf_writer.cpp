// WritePdf through the renderer module, loaded once and kept for the life of
// the process. The module is looked for at two fixed places only, both taken
// from the program's own path (/proc/self/exe), never from the environment
// or the working directory: beside the program, as in the build tree, and
// else where it is installed, TVK_PDF_MODULE_FROM_BINDIR from the program's
// directory (configured in pdf/CMakeLists.txt).
#include "pdf/pdf_writer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pdf/pdf_module.h"

#ifndef TVK_PDF_MODULE_NAME
#error "TVK_PDF_MODULE_NAME must name the PDF module's file"
#endif
#ifndef TVK_PDF_MODULE_FROM_BINDIR
#error "TVK_PDF_MODULE_FROM_BINDIR must give the installed module's directory from the program's"
#endif

namespace {

struct Renderer {
  PdfRenderEntry render = nullptr;
  std::string why;  // when render is null
};

// The module's path; empty, with the reason, when the program's own path
// cannot be read.
std::string ModulePath(std::string& why) {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0 || static_cast<size_t>(n) >= self.size()) {
    why = std::string("the PDF module cannot be found: the program's own path (/proc/self/exe) cannot be read: ") +
          (n < 0 ? std::strerror(errno) : "too long");
    return "";
  }
  self.resize(static_cast<size_t>(n));
  const std::filesystem::path directory = std::filesystem::path(self).parent_path();
  const std::filesystem::path beside = directory / TVK_PDF_MODULE_NAME;
  if (access(beside.c_str(), F_OK) == 0) return beside.string();
  return (directory / TVK_PDF_MODULE_FROM_BINDIR / TVK_PDF_MODULE_NAME).lexically_normal().string();
}

// What dlerror said, without the path it starts with (the message names it).
std::string DlError(const std::string& path) {
  const char* said = dlerror();
  std::string text = said != nullptr ? said : "unknown error";
  if (text.starts_with(path + ": ")) text.erase(0, path.size() + 2);
  return text;
}

Renderer Load() {
  Renderer r;
  const std::string path = ModulePath(r.why);
  if (path.empty()) return r;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    r.why = "the PDF module " + path + " cannot be loaded: " + DlError(path);
    return r;
  }
  void* entry = dlsym(module, TVK_PDF_ENTRY_POINT);
  if (entry == nullptr) {
    r.why = "the PDF module " + path + " is not of this program (no " TVK_PDF_ENTRY_POINT "): " + DlError(path);
    dlclose(module);
    return r;
  }
  r.render = reinterpret_cast<PdfRenderEntry>(entry);
  return r;
}

}  // namespace

bool WritePdf(const Document& document, std::string& bytes, std::string& why) {
  static const Renderer renderer = Load();
  bytes.clear();
  if (renderer.render == nullptr) {
    why = renderer.why;
    return false;
  }
  return renderer.render(document, bytes, why);
}

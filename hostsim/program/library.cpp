#include "program/library.h"

#include <filesystem>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace hostsim {

#if defined(_WIN32)

namespace {
std::string last_error_text()
{
    DWORD code = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}
}  // namespace

user_library::~user_library()
{
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool user_library::load(const std::string &path, std::string *error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        *error = path + ": cannot load the library: " + last_error_text();
        return false;
    }
    handle_ = module;
    ufusr = reinterpret_cast<ufusr_fn_t>(reinterpret_cast<void (*)()>(GetProcAddress(module, "ufusr")));
    ufusr_ask_unload = reinterpret_cast<ufusr_ask_unload_fn_t>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "ufusr_ask_unload")));
    if (!ufusr || !ufusr_ask_unload) {
        *error = path + ": the library does not export " + (!ufusr ? "ufusr" : "ufusr_ask_unload");
        return false;
    }
    return true;
}

std::string default_library_path()
{
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    return (std::filesystem::path(self).parent_path() / JOIN_CURVE_LIBRARY_NAME).string();
}

#else

user_library::~user_library()
{
    if (handle_) dlclose(handle_);
}

bool user_library::load(const std::string &path, std::string *error)
{
    // A path without a folder would be looked up on the library search path, not here.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *reason = dlerror();
        *error = path + ": cannot load the library: " + (reason ? reason : "unknown reason");
        return false;
    }
    ufusr = reinterpret_cast<ufusr_fn_t>(dlsym(handle_, "ufusr"));
    ufusr_ask_unload = reinterpret_cast<ufusr_ask_unload_fn_t>(dlsym(handle_, "ufusr_ask_unload"));
    if (!ufusr || !ufusr_ask_unload) {
        *error = path + ": the library does not export " + (!ufusr ? "ufusr" : "ufusr_ask_unload");
        return false;
    }
    return true;
}

std::string default_library_path()
{
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / JOIN_CURVE_LIBRARY_NAME).string();
}

#endif

}  // namespace hostsim

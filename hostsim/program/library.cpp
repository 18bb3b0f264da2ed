/*
 * Loads the command library at run time, resolves its two entry points by name and reads its
 * version without calling into it. One half serves Windows and the other ELF systems with dlopen;
 * both fill the same handle and function pointers. A load has to succeed before the entry points
 * are called, and they stay valid only while the object lives, since its destructor drops the
 * library. Failures to load come back as false with a message, while a version that cannot be
 * found is just an empty string.
 */
#include "program/library.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <link.h>
#endif

namespace hostsim {

#if defined(_WIN32)

namespace {
// Takes the error code before anything else, because a later system call may overwrite it. If the
// system has no text for the code, the number itself is reported.
std::string last_error_text()
{
    DWORD code = GetLastError();
    char text[256] = "";
    // System messages can hold placeholders such as %1; no arguments are passed here, so inserts
    // have to be ignored.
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
    // Kept before the entry points are looked up, so that the destructor also frees a library that
    // lacks one of them.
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

std::string user_library::version() const
{
    if (!handle_) return "";
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // A result equal to the buffer size means the path was cut short, so only a smaller length
        // ends the loop; otherwise the buffer doubles and the call is repeated.
        DWORD length = GetModuleFileNameW(static_cast<HMODULE>(handle_), path.data(),
                                          static_cast<DWORD>(path.size()));
        if (length == 0) return "";
        if (length < path.size()) break;
        path.resize(path.size() * 2);  // cut short: a longer path
    }
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
    if (size == 0) return "";
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(path.data(), 0, size, info.data())) return "";
    // This will point into the info buffer, not to a copy, so the buffer has to outlive every use
    // of it.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixed_size = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixed_size) ||
        fixed_size < sizeof *fixed || fixed->dwSignature != 0xfeef04bd)
        return "";
    // major.minor.patch, as the project numbers its releases; a fourth part only when set.
    std::string text = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(HIWORD(fixed->dwFileVersionLS));
    if (LOWORD(fixed->dwFileVersionLS) != 0) text += "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    return text;
}

std::string program_folder()
{
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    return std::filesystem::path(self).parent_path().string();
}

std::string default_library_path()
{
    return (std::filesystem::path(program_folder()) / JOIN_CURVE_LIBRARY_NAME).string();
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
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of in the middle of
    // the command. RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded
    // later.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // Reading the error also clears it, so it is fetched once and kept for both the test and
        // the message.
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

namespace {

// The "FDO" package metadata note that the linker writes (--package-metadata):
// a JSON object, whose "version" is the library's.
constexpr ElfW(Word) package_metadata_note = 0xcafe1a7e;

struct note_search {
    ElfW(Addr) base;      // load address of the library to search
    std::string version;  // what its note says; empty when it has none
};

// Walks the notes one after another, each a header, a name and a descriptor, and returns the first
// version string found in a matching note.
std::string version_in_notes(const unsigned char *notes, std::size_t size, std::size_t align)
{
    // With an alignment of 4, a length of 5 takes up 8 bytes and a length of 4 stays 4.
    auto round_up = [align](std::size_t n) { return (n + align - 1) / align * align; };
    std::size_t at = 0;
    while (size - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + at, sizeof header);
        std::size_t name_at = at + sizeof header;
        if (header.n_namesz > size - name_at) break;
        std::size_t desc_at = name_at + round_up(header.n_namesz);
        if (desc_at > size || header.n_descsz > size - desc_at) break;
        // The name's length counts its terminating NUL, hence 4 for "FDO", and the comparison
        // covers that NUL too.
        if (header.n_type == package_metadata_note && header.n_namesz == 4 &&
            std::memcmp(notes + name_at, "FDO", 4) == 0) {
            const char *text = reinterpret_cast<const char *>(notes + desc_at);
            // The descriptor may be padded with NULs, so the text ends at the first one or at the
            // descriptor's end. Exceptions are turned off: malformed JSON gives a value that is
            // not an object, and the walk goes on.
            nlohmann::json metadata = nlohmann::json::parse(
                text, text + strnlen(text, header.n_descsz), nullptr, false);
            if (metadata.is_object() && metadata.contains("version") &&
                metadata["version"].is_string())
                return metadata["version"].get<std::string>();
        }
        at = desc_at + round_up(header.n_descsz);
    }
    return "";
}

// Called by dl_iterate_phdr for each loaded object until it returns nonzero. Objects at another
// base are passed over with 0.
int search_loaded_object(struct dl_phdr_info *info, std::size_t, void *data)
{
    note_search *search = static_cast<note_search *>(data);
    if (info->dlpi_addr != search->base) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        // The segment is already mapped, so its notes are read from memory at base plus p_vaddr.
        // Any alignment other than 8 counts as 4, which also keeps a p_align of 0 from becoming a
        // divisor.
        search->version = version_in_notes(
            reinterpret_cast<const unsigned char *>(info->dlpi_addr + segment.p_vaddr),
            segment.p_memsz, segment.p_align == 8 ? 8 : 4);
        if (!search->version.empty()) break;
    }
    return 1;  // found the library: stop
}

}  // namespace

std::string user_library::version() const
{
    struct link_map *map = nullptr;
    if (!handle_ || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map) return "";
    // The link map's load address is what ties the handle to its entry in the walk over loaded
    // objects.
    note_search search{map->l_addr, ""};
    dl_iterate_phdr(search_loaded_object, &search);
    return search.version;
}

std::string program_folder()
{
    std::error_code ec;
    // With the error code given, an unreadable link yields an empty path, and so an empty folder,
    // instead of an exception.
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

std::string default_library_path()
{
    return (std::filesystem::path(program_folder()) / JOIN_CURVE_LIBRARY_NAME).string();
}

#endif

}  // namespace hostsim

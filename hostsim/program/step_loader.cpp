/*
 * Opens the STEP module with dlopen and passes model reading and writing on to the table of
 * functions it hands back. load() has to succeed first: it finds the path, checks that the module
 * matches this build and only then stores the table, which the forwarding methods use unchecked.
 * Where HOSTSIM_STEP is not defined, load_step() goes straight to the free function of that name.
 */
#include "program/step_loader.h"

#include "program/library.h"

#include <cstring>
#include <filesystem>

#if defined(HOSTSIM_STEP)
#  include <dlfcn.h>
#endif

namespace hostsim {

#if defined(HOSTSIM_STEP)

std::string step_loader::module_path()
{
    const std::string folder = program_folder();
    // Without hostsim's own folder the name alone would be looked up on the library search path.
    if (folder.empty() || folder[0] != '/') return "";
    return (std::filesystem::path(folder) / HOSTSIM_STEP_MODULE_NAME).string();
}

bool step_loader::load(std::string *error)
{
    // A failed attempt leaves functions_ null, so a later call tries again from the start.
    if (functions_) return true;
    const std::string path = module_path();
    if (path.empty()) {
        *error = std::string("STEP models are read and written through the module ") + HOSTSIM_STEP_MODULE_NAME +
                 " beside hostsim, and hostsim cannot tell which folder it runs from";
        return false;
    }
    const std::string cannot = "STEP models are read and written through the module " + path + ", which ";
    const std::string otherwise = "; JSON parts and DXF drawings work without it";
    // Never closed: see step_loader.h.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the functions the module needs at once, so a missing one shows up here and
    // not in the middle of a model.
    if (!handle) {
        const char *reason = dlerror();
        std::string why = reason ? reason : "unknown reason";
        if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);  // dlerror names the file again
        *error = cannot + "cannot be loaded: " + why + otherwise;
        return false;
    }
    auto entry = reinterpret_cast<hostsim_step_module_fn>(dlsym(handle, step_module_entry));
    // A missing symbol gives a null entry and ends in the same error as an entry that returns
    // null.
    const step_module_functions *functions = entry ? entry() : nullptr;
    if (!functions) {
        *error = cannot + "does not export " + step_module_entry + otherwise;
        return false;
    }
    // C++ objects cross this boundary by their memory layout, so both sides must agree on it. The
    // sizes catch builds with the same version string whose part or part_object differs in size.
    if (std::strcmp(functions->version, JOIN_CURVE_VERSION) != 0 || functions->part_size != sizeof(standin::part) ||
        functions->object_size != sizeof(standin::part_object)) {
        *error = cannot + "is of another build of hostsim (" + functions->version + ", this one " JOIN_CURVE_VERSION
                 "): install them together" + otherwise;
        return false;
    }
    functions_ = functions;
    return true;
}

std::optional<step_part> step_loader::load_step(const std::string &file, std::optional<double> distance_tolerance,
                                                std::string *error,
                                                const std::function<void(const std::string &)> &stage) const
{
    return functions_->load_step(file, distance_tolerance, error, stage);
}

kept_step_model step_loader::read_model(const std::string &file, std::string *error) const
{
    // The deleter takes the module's release function along, so the model can outlive this loader
    // object.
    return kept_step_model(functions_->read_model(file, error), step_model_release{functions_->release_model});
}

bool step_loader::write_part(const step_model *model, const standin::part &part,
                             const std::vector<standin::joined_curve> &joined, double tolerance,
                             const std::function<void(const std::string &)> &sink,
                             std::vector<std::string> *left_out, std::string *error) const
{
    return functions_->write_part(model, part, joined, tolerance, sink, left_out, error);
}

#else

// No module in this build: the reader says so (step_unavailable.cpp).
std::optional<step_part> step_loader::load_step(const std::string &file, std::optional<double> distance_tolerance,
                                                std::string *error,
                                                const std::function<void(const std::string &)> &stage) const
{
    // The qualified name picks the free function; unqualified, it would find this member and call
    // itself without end.
    return hostsim::load_step(file, distance_tolerance, error, stage);
}

#endif

}  // namespace hostsim

// step_loader.h -- the STEP module (formats/step/step_module.h), loaded when a model is read or written.
//
// The module is looked for in one place only: beside the running hostsim
// (its own file, as the system names it), never through the environment, the
// working folder or a path the user gives, so that no input changes what code
// runs. Once loaded it stays loaded until hostsim ends: Open CASCADE's
// libraries then keep what they allocated once a process to the end, as when
// they were linked in.
//
// A build without Open CASCADE (the Windows builds) has no module: there a
// model read says so in one line (step_unavailable.cpp).
#ifndef HOSTSIM_STEP_LOADER_H
#define HOSTSIM_STEP_LOADER_H

#include "formats/step/step_module.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// A model kept to be written back, released by the module that made it.
struct step_model_release {
    void (*release)(step_model *) = nullptr;
    void operator()(step_model *model) const
    {
        if (model) release(model);
    }
};
using kept_step_model = std::unique_ptr<step_model, step_model_release>;

class step_loader {
public:
    // The module's path: its name in hostsim's own folder.
    static std::string module_path();

    // Loads the module; false with `error` set ("STEP models are read and
    // written through the module PATH, which cannot be loaded: why") when it
    // is missing, cannot be loaded, or is not this hostsim's.
    bool load(std::string *error);

    // As load_step (step_part.h), through the module, which is loaded.
    std::optional<step_part> load_step(const std::string &file, std::optional<double> distance_tolerance,
                                       std::string *error,
                                       const std::function<void(const std::string &)> &stage) const;
    // The model in `file` as OCCT reads it, to write back; null with `error` set.
    kept_step_model read_model(const std::string &file, std::string *error) const;
    // The part written as STEP (step_module_functions::write_part).
    bool write_part(const step_model *model, const standin::part &part,
                    const std::vector<standin::joined_curve> &joined, double tolerance,
                    const std::function<void(const std::string &)> &sink, std::vector<std::string> *left_out,
                    std::string *error) const;

private:
    const step_module_functions *functions_ = nullptr;
};

}  // namespace hostsim

#endif  // HOSTSIM_STEP_LOADER_H

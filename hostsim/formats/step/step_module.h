// step_module.h -- the STEP reader and writer as a module of their own.
//
// Open CASCADE is some 70 shared libraries: linked into hostsim, every run
// would load them, relocate them and run their initialisers (some 70 ms and
// 30 MB) before reading a JSON part or a drawing. So the reader and writer
// are built as a module, libhostsim_step.so beside hostsim, which hostsim
// loads only when a STEP model is read or written (program/step_loader.h).
// The module exports one function, hostsim_step_module, which hands out the
// table of plain functions below.
//
//   hostsim                           libhostsim_step.so (with Open CASCADE)
//     load_step(file) ------------->  reads the model; the part comes back by value
//     read_model(file) ------------>  the model as OCCT read it, kept to write back
//     write_part(model, part, ...) ->  the text of the STEP file, handed to the sink
//     release_model(model) -------->  the model freed where it was made
//
// Both sides are built together, with one C++ library (libstdc++, shared): a
// part, a string or a vector made on one side is freed on the other through
// the same heap. An OCCT object never crosses: the kept model is opaque to
// hostsim and freed by the module that made it.
#ifndef HOSTSIM_STEP_MODULE_H
#define HOSTSIM_STEP_MODULE_H

#include "formats/step/step_part.h"
#include "formats/step/step_writer.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

struct step_module_functions {
    // The hostsim version the module was built with, and the sizes of the
    // part's types as it saw them: hostsim takes only a module of its own build.
    const char *version;
    std::size_t part_size;
    std::size_t object_size;
    // load_step (step_part.h).
    std::optional<step_part> (*load_step)(const std::string &file, std::optional<double> distance_tolerance,
                                          std::string *error, const std::function<void(const std::string &)> &stage);
    // step_model::read (step_writer.h): the model, released with release_model;
    // nullptr with `error` set.
    step_model *(*read_model)(const std::string &file, std::string *error);
    void (*release_model)(step_model *model);
    // write_step (step_writer.h) of the part's wires (part_wires: each joined
    // curve, and every curve as well when there is no model).
    bool (*write_part)(const step_model *model, const standin::part &part,
                       const std::vector<standin::joined_curve> &joined, double tolerance,
                       const std::function<void(const std::string &)> &sink, std::vector<std::string> *left_out,
                       std::string *error);
};

// The name the module's one export is looked up by.
constexpr char step_module_entry[] = "hostsim_step_module";

}  // namespace hostsim

extern "C" {
using hostsim_step_module_fn = const hostsim::step_module_functions *(*)();
}

#endif  // HOSTSIM_STEP_MODULE_H

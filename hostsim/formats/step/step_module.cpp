// The STEP module's one export (step_module.h): its reader and writer as a table of plain functions.
#include "formats/step/step_module.h"

namespace {

using namespace hostsim;

step_model *read_model(const std::string &file, std::string *error)
{
    return step_model::read(file, error).release();
}

void release_model(step_model *model) { delete model; }

bool write_part(const step_model *model, const standin::part &part, const std::vector<standin::joined_curve> &joined,
                double tolerance, const std::function<void(const std::string &)> &sink,
                std::vector<std::string> *left_out, std::string *error)
{
    // A model's own edges and curves are in it already: its joined curves are added.
    return write_step(model, part_wires(part, joined, !model), tolerance, sink, left_out, error);
}

const step_module_functions functions = {
    JOIN_CURVE_VERSION, sizeof(standin::part), sizeof(standin::part_object),
    load_step,          read_model,            release_model,
    write_part,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const hostsim::step_module_functions *hostsim_step_module()
{
    return &functions;
}

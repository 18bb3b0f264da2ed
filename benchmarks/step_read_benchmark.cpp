// What reading a large STEP model costs hostsim, beside what Open CASCADE's
// own reader and transfer cost on the same file: the model is made here
// (solids of every kind the tests make, side by side, 10^4 faces and more),
// written into a temporary folder, and each read timed in turn, the best of
// a few runs, and hostsim's own share apart: the part made from the shapes
// that Open CASCADE transferred. Prints the times and their ratio; writes
// them as JSON. The machine's load moves whole reads by 10 % and more; the
// share is the steadier figure.
#include "formats/step/step_shapes.h"
#include "step_models.h"

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point start) { return std::chrono::duration<double>(steady::now() - start).count(); }

// Open CASCADE alone: its reader and the transfer of every root, as hostsim's
// read begins, and the reader's model released, as hostsim releases it.
// Then, apart, what hostsim makes of the shapes: *own, in seconds.
double occt_read(const std::string &path, int *faces, double *own)
{
    steady::time_point start = steady::now();
    TopoDS_Shape shape;
    {
        STEPControl_Reader reader;
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
        reader.TransferRoots();
        shape = reader.OneShape();
    }
    double seconds = seconds_since(start);
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, TopAbs_FACE, map);
    *faces = map.Extent();
    start = steady::now();
    {
        hostsim::step_part part;
        hostsim::step::add_shapes(shape, 1e-7, &part);
    }
    *own = seconds_since(start);
    return seconds;
}

}  // namespace

int main(int argc, char **argv)
{
    const int solids = argc > 1 ? std::atoi(argv[1]) : 1600;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string json_out = argc > 3 ? argv[3] : "";
    // Neither reader prints: the messenger's printers go, as hostsim's reader removes them.
    Message::DefaultMessenger()->ChangePrinters().Clear();

    fs::path dir = fs::temp_directory_path() / ("step_read_benchmark_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string path = (dir / "model.step").string();
    steady::time_point start = steady::now();
    if (!step_models::write_step(step_models::many_solids(solids), path)) {
        std::fprintf(stderr, "step_read_benchmark: Open CASCADE did not write the model\n");
        fs::remove_all(dir);
        return 1;
    }
    std::printf("STEP read: a model of %d solids made and written in %.1f s (%.1f MB)\n", solids,
                seconds_since(start), static_cast<double>(fs::file_size(path)) / 1e6);

    double best_occt = 1e300, best_hostsim = 1e300, best_own = 1e300;
    int faces = 0;
    std::size_t edges = 0;
    for (int run = 0; run < 2 * runs; ++run) {
        // In turn, each first every other time: neither always reads after the other's frees.
        if ((run % 2 == 0) == (run / 2 % 2 == 0)) {
            double own = 0;
            best_occt = std::min(best_occt, occt_read(path, &faces, &own));
            best_own = std::min(best_own, own);
            continue;
        }
        std::string error;
        start = steady::now();
        std::optional<hostsim::step_part> model = hostsim::load_step(path, std::nullopt, &error);
        double seconds = seconds_since(start);
        if (!model) {
            std::fprintf(stderr, "step_read_benchmark: %s\n", error.c_str());
            fs::remove_all(dir);
            return 1;
        }
        edges = model->edges;
        best_hostsim = std::min(best_hostsim, seconds);
    }
    fs::remove_all(dir);
    const double ratio = best_hostsim / best_occt;
    std::printf("STEP read of %d faces, %zu edges, best of %d: Open CASCADE's reader and transfer %.3f s, "
                "hostsim's read %.3f s: %.2f times Open CASCADE's; of it, the part made from the shapes %.3f s "
                "(%.1f %% of Open CASCADE's)\n",
                faces, edges, runs, best_occt, best_hostsim, ratio, best_own, 100 * best_own / best_occt);
    if (!json_out.empty()) {
        std::ofstream out(json_out);
        out << "{\"solids\": " << solids << ", \"faces\": " << faces << ", \"edges\": " << edges
            << ", \"occt_seconds\": " << best_occt << ", \"hostsim_seconds\": " << best_hostsim
            << ", \"part_from_shapes_seconds\": " << best_own
            << ", \"ratio\": " << ratio << "}\n";
    }
    return 0;
}

// What every build says of a STEP model: its name recognised, its summary line.
#include "formats/step/step_part.h"

#include "formats/dxf/dxf_codes.h"

namespace hostsim {

namespace {

// Only exactly 1 takes the singular, so a count of 0 reads "0 curves".
std::string counted(std::size_t n, const std::string &one, const std::string &many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What was left out, counted: "degenerate edge" -> "2 degenerate edges",
// "edge without a 3D curve" -> "2 edges without a 3D curve".
std::string counted(std::size_t n, const std::string &one)
{
    // The "s" goes after the first word when the text starts with "edge " or "shape ", else at the
    // very end: "shape that could not be read" has noun_end 5 and gives "2 shapes that could not
    // be read".
    std::size_t noun_end = one.rfind("edge ", 0) == 0 || one.rfind("shape ", 0) == 0 ? one.find(' ') : one.size();
    return counted(n, one, one.substr(0, noun_end) + "s" + one.substr(noun_end));
}

}  // namespace

std::string step_summary(const std::string &file, const step_part &model)
{
    // "body" needs its plural spelled out, since the two-argument form can only add an "s".
    std::string text = file + ": " + counted(model.bodies, "body", "bodies") + ", " +
                       counted(model.part.faces.size(), "face") + ", " + counted(model.edges, "edge") + ", " +
                       counted(model.curves, "curve");
    if (model.points) text += ", " + counted(model.points, "point");
    std::string left_out;
    // The map iterates in key order, so the same counts always give the same text.
    for (const auto &[what, n] : model.left_out) left_out += (left_out.empty() ? "" : ", ") + counted(n, what);
    text += "; left out: " + (left_out.empty() ? std::string("nothing") : left_out);
    text += "; lengths in mm";
    // The comparison is case-sensitive and relies on the reader having lowercased the unit's name.
    if (!model.unit.empty() && model.unit != "millimetre" && model.unit != "millimeter")
        text += " (the model's unit: " + model.unit + ")";
    text += "; distance tolerance " + dxf::real_text(model.part.distance_tolerance);
    if (model.tolerance_from == "precision") text += " (the model's precision; --distance-tolerance sets another)";
    else if (model.tolerance_from == "extent")
        text += " (1e-6 of its extent: the model gives no precision; --distance-tolerance sets another)";
    return text;
}

bool is_step_name(const std::string &file)
{
    // Searching for separators along with the dot keeps a directory's dot from counting: in
    // "models.step/part" the last match is the slash, so the answer is false.
    std::size_t dot = file.find_last_of("./\\");
    if (dot == std::string::npos || file[dot] != '.') return false;
    std::string extension = file.substr(dot + 1);
    for (char &c : extension)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return extension == "STEP" || extension == "STP";
}

}  // namespace hostsim

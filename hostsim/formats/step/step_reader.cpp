// The STEP reader's boundary with Open CASCADE: the file checked and handed to
// its reader, its messages caught and its exceptions turned into one error
// line, the model's unit and precision found, then its shapes made into the
// part (step_model.cpp).
#include "formats/step/step_shapes.h"

#include "formats/json/json_input.h"

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <STEPConstruct_UnitContext.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx.hxx>
#include <StepRepr_GlobalUncertaintyAssignedContext.hxx>
#include <StepRepr_GlobalUnitAssignedContext.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TopoDS_Shape.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <istream>
#include <new>
#include <streambuf>

namespace hostsim {

namespace {

// What Open CASCADE says while it reads, kept rather than printed: the first
// failure, to say where a model could not be read.
class kept_messages : public Message_Printer {
public:
    mutable std::string first_failure;  // Message_Printer's send is const
    mutable std::string first_alarm;

protected:
    void send(const TCollection_AsciiString &text, const Message_Gravity gravity) const override
    {
        std::string *slot = gravity >= Message_Fail ? &first_failure : gravity == Message_Alarm ? &first_alarm : nullptr;
        if (slot && slot->empty()) *slot = one_line(text.ToCString());
    }

private:
    static std::string one_line(std::string text)
    {
        for (char &c : text)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        std::string out;
        for (char c : text)
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        while (!out.empty() && (out.back() == ' ' || out.back() == '*')) out.pop_back();
        std::size_t start = out.find_first_not_of("* ");
        return start == std::string::npos ? std::string() : out.substr(start);
    }
};

// The default messenger's printers replaced by ours while a model is read, and put back after.
class quiet_messenger {
public:
    quiet_messenger() : messenger_(Message::DefaultMessenger()), kept_(new kept_messages)
    {
        saved_ = messenger_->Printers();
        messenger_->ChangePrinters().Clear();
        messenger_->AddPrinter(kept_);
    }
    ~quiet_messenger()
    {
        messenger_->ChangePrinters().Clear();
        for (const Handle(Message_Printer) &printer : saved_) messenger_->AddPrinter(printer);
    }
    quiet_messenger(const quiet_messenger &) = delete;
    quiet_messenger &operator=(const quiet_messenger &) = delete;
    const kept_messages &kept() const { return *kept_; }

private:
    Handle(Message_Messenger) messenger_;
    Handle(kept_messages) kept_;
    Message_SequenceOfPrinters saved_;
};

// The text read, as the stream Open CASCADE's reader takes, without a copy.
class text_buffer : public std::streambuf {
public:
    explicit text_buffer(std::string &text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

std::size_t line_at(const std::string &text, std::size_t offset)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// The model's first keyword and its last, checked before Open CASCADE reads
// it: a file that is not STEP, or one cut short, is named as such.
bool check_frame(const std::string &file, const std::string &text, std::string *error)
{
    // A byte-order mark, as some editors save with, is no part of the model.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (true) {
        start = text.find_first_not_of(" \t\r\n", start);
        if (start == std::string::npos || text.compare(start, 2, "/*") != 0) break;
        std::size_t end = text.find("*/", start + 2);
        start = end == std::string::npos ? std::string::npos : end + 2;
    }
    if (start == std::string::npos) {
        *error = file + ": empty: no STEP model in it";
        return false;
    }
    if (text.compare(start, 13, "ISO-10303-21;") != 0) {
        *error = file + ":" + std::to_string(line_at(text, start)) +
                 ": not a STEP model: it does not begin with ISO-10303-21;";
        return false;
    }
    // After the end, blanks, an end-of-file mark or the padding of a fixed block size.
    std::size_t last = text.find_last_not_of(std::string(" \t\r\n\x1a\0", 6));
    const std::string end_keyword = "END-ISO-10303-21;";
    if (last + 1 < end_keyword.size() || text.compare(last + 1 - end_keyword.size(), end_keyword.size(), end_keyword) != 0) {
        *error = file + ":" + std::to_string(line_at(text, last)) +
                 ": cut short: the model ends here, without END-ISO-10303-21;";
        return false;
    }
    return true;
}

// The model's text as Open CASCADE's reader takes it: no byte-order mark
// before, nothing but a line end after END-ISO-10303-21;.
void trim_frame(std::string *text)
{
    text->resize(text->find_last_not_of(std::string(" \t\r\n\x1a\0", 6)) + 1);
    *text += '\n';
    if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
}

std::string lower(std::string text)
{
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The model's length uncertainty in millimetres, the largest where its
// representations give several; 0 when none gives one.
double model_precision(const Handle(StepData_StepModel) &model)
{
    double precision = 0;
    for (int i = 1; i <= model->NbEntities(); ++i) {
        const Handle(Standard_Transient) &entity = model->Value(i);
        Handle(StepRepr_GlobalUncertaintyAssignedContext) uncertainty;
        Handle(StepRepr_GlobalUnitAssignedContext) units;
        if (auto complex = Handle(StepGeom_GeomRepContextAndGlobUnitAssCtxAndGlobUncertaintyAssCtx)::DownCast(entity)) {
            uncertainty = complex->GlobalUncertaintyAssignedContext();
            units = complex->GlobalUnitAssignedContext();
        } else {
            uncertainty = Handle(StepRepr_GlobalUncertaintyAssignedContext)::DownCast(entity);
        }
        if (uncertainty.IsNull()) continue;
        STEPConstruct_UnitContext context;
        if (!units.IsNull()) context.ComputeFactors(units);
        context.ComputeTolerance(uncertainty);
        if (context.HasUncertainty() && std::isfinite(context.Uncertainty()) && context.Uncertainty() > 0)
            precision = std::max(precision, context.Uncertainty());
    }
    return precision;
}

// The diagonal of the box of every object's points.
double extent_of(const standin::part &part)
{
    double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const standin::part_object &object : part.objects()) {
        for (const standin::point3 &p : object.points) {
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        }
    }
    if (!(high[0] >= low[0])) return 0;
    return std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
}

// A message of Open CASCADE's parser ("... Line 23: Incorrect syntax: ...")
// as "FILE:23: not a STEP model that can be read: incorrect syntax: ...";
// empty for a message that names no line ("DATA NOT AVAILABLE" and the like
// are not errors of the file).
std::string parser_error(const std::string &file, std::string what)
{
    std::size_t at = what.find("Line ");
    if (at == std::string::npos) return "";
    std::size_t digits = at + 5, end = digits;
    while (end < what.size() && std::isdigit(static_cast<unsigned char>(what[end]))) ++end;
    if (end == digits || end >= what.size() || what[end] != ':') return "";
    std::string line = what.substr(digits, end - digits);
    std::size_t rest = what.find_first_not_of(' ', end + 1);
    what = rest == std::string::npos ? "a syntax error" : what.substr(rest);
    what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    return file + ":" + line + ": not a STEP model that can be read: " + what;
}

// The first syntax error the reader found in the file; empty when it found
// none. Errors of single entities are not here: the transfer leaves out what
// they spoil, and says so.
std::string syntax_error(const std::string &file, const STEPControl_Reader &reader)
{
    Interface_CheckIterator checks = reader.WS()->ModelCheckList();
    for (checks.Start(); checks.More(); checks.Next()) {
        if (checks.Number() != 0 || checks.Value()->NbFails() == 0) continue;
        std::string error = parser_error(file, checks.Value()->CFail(1));
        if (!error.empty()) return error;
    }
    return "";
}

// Reads the text into `out`; false with `error` set.
bool read_model(const std::string &file, std::string &text, std::optional<double> distance_tolerance,
                step_part *out, std::string *error, const std::function<void(const std::string &)> &stage)
{
    auto begin = [&stage](const char *what) {
        if (stage) stage(what);
    };
    quiet_messenger quiet;
    auto said = [&]() -> std::string {
        const std::string &said = quiet.kept().first_failure.empty() ? quiet.kept().first_alarm : quiet.kept().first_failure;
        return said.empty() ? "" : " (Open CASCADE: " + said + ")";
    };
    TopoDS_Shape shape;
    double precision = 0;
    {
        // The reader and its model go before the part is made: the shapes are all that is kept.
        begin("parsing");
        STEPControl_Reader reader;
        text_buffer buffer(text);
        std::istream stream(&buffer);
        IFSelect_ReturnStatus status = reader.ReadStream(file.c_str(), stream);
        std::string().swap(text);  // the reader holds the model now
        std::string syntax = syntax_error(file, reader);
        if (!syntax.empty()) {
            *error = syntax;
            return false;
        }
        if (status != IFSelect_RetDone) {
            *error = parser_error(file, quiet.kept().first_failure);
            if (error->empty()) *error = file + ": not a STEP model that can be read" + said();
            return false;
        }
        Handle(StepData_StepModel) model = reader.StepModel();
        if (reader.NbRootsForTransfer() == 0) {
            *error = file + ": empty: the model holds no shape" + said();
            return false;
        }
        begin("transferring its shapes");
        const int roots = reader.NbRootsForTransfer();
        const int transferred = reader.TransferRoots();
        if (transferred < roots) out->left_out["shape that could not be read"] += static_cast<std::size_t>(roots - transferred);
        shape = reader.OneShape();
        TColStd_SequenceOfAsciiString lengths, angles, solid_angles;
        reader.FileUnits(lengths, angles, solid_angles);
        if (!lengths.IsEmpty()) out->unit = lower(lengths.First().ToCString());
        precision = model_precision(model);
    }
    if (shape.IsNull()) {
        *error = file + ": empty: the model holds no shape" + said();
        return false;
    }
    begin("making the part");
    step::add_shapes(shape, precision, out);
    if (out->edges + out->curves == 0) {
        *error = file + ": nothing to join: the model has no edges or curves" +
                 (out->part.faces.empty() ? "" : " (" + std::to_string(out->part.faces.size()) + " faces without edges)");
        return false;
    }
    if (distance_tolerance) {
        out->part.distance_tolerance = *distance_tolerance;
        out->tolerance_from = "given";
    } else if (precision > 0) {
        out->part.distance_tolerance = precision;
        out->tolerance_from = "precision";
    } else {
        out->part.distance_tolerance = 1e-6 * extent_of(out->part);
        out->tolerance_from = "extent";
    }
    return true;
}

}  // namespace

bool step_available() { return true; }

std::optional<step_part> load_step(const std::string &file, std::optional<double> distance_tolerance,
                                   std::string *error, const std::function<void(const std::string &)> &stage)
{
    json_document doc;
    if (!read_text_file(file, max_step_file_bytes, &doc, error)) return std::nullopt;
    if (!check_frame(file, doc.text, error)) return std::nullopt;
    trim_frame(&doc.text);
    step_part out;
    try {
        if (!read_model(file, doc.text, distance_tolerance, &out, error, stage)) return std::nullopt;
    } catch (const Standard_Failure &failure) {
        *error = file + ": Open CASCADE could not read it: " + failure.DynamicType()->Name() + ": " +
                 failure.GetMessageString();
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        *error = file + ": too large: memory ran out while reading it";
        return std::nullopt;
    }
    return out;
}

}  // namespace hostsim

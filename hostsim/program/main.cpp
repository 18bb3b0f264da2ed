// hostsim -- runs the join command as the host would, on a part file.
//
// Loads the command library by its path, finds ufusr and ufusr_ask_unload by
// name, runs the command over the part with the stand-in host (dialogs answered
// from a session file, typed at the terminal, or answered on a page that
// hostsim serves), then writes the part with its joined curves, a report of
// every host call, and a picture.
#include "dialogs/console_dialogs.h"
#include "dialogs/join_chains_dialogs.h"
#include "dialogs/undo.h"
#if defined(HOSTSIM_SERVE)
#  include "dialogs/web/served_run.h"
#endif
#include "program/command_line.h"
#include "program/interrupts.h"
#include "program/library.h"
#include "program/output_files.h"
#include "program/progress.h"
#include "program/step_loader.h"
#include "formats/dxf/dxf_part.h"
#include "formats/dxf/dxf_writer.h"
#include "formats/json/part_file.h"
#include "formats/json/report.h"
#include "formats/json/session_file.h"
#include "formats/step/step_part.h"
#include "formats/svg_picture.h"

#include <chrono>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#else
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace {

using hostsim::exit_bad_input;
using hostsim::exit_bad_library;
using hostsim::exit_ran;
using hostsim::options;

#if !defined(_WIN32)
// A standard stream closed at the start (`hostsim ... >&-`) gets the null
// device, so that no file hostsim opens takes its number: the interrupt pipe
// there would read what is printed as signals, and /dev/stdout would name an
// input or a temporary file.
void open_closed_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}
#endif

// From this size on, hostsim ends without taking its part apart.
constexpr std::size_t quick_exit_objects = std::size_t(1) << 16;

int input_error(const std::string &what)
{
    std::cerr << "hostsim: " << what << "\n";
    return exit_bad_input;
}

// Refuses an output that would overwrite an input or another output.
std::optional<std::string> check_output_paths(const options &opt)
{
    struct named {
        const char *option;
        const std::string &path;
    };
    const named outputs[] = {{"--out", opt.out_file}, {"--report", opt.report_file}, {"--svg", opt.svg_file}};
    for (std::size_t i = 0; i < 3; ++i) {
        // A device or FIFO is written as a stream: /dev/null twice harms nothing.
        if (outputs[i].path.empty() || hostsim::is_stream_output(outputs[i].path)) continue;
        if (hostsim::same_path(outputs[i].path, opt.part_file))
            return outputs[i].path + ": " + outputs[i].option + " would overwrite the input part";
        if (!opt.session_file.empty() && hostsim::same_path(outputs[i].path, opt.session_file))
            return outputs[i].path + ": " + outputs[i].option + " would overwrite the session file";
        for (std::size_t k = 0; k < i; ++k) {
            if (!outputs[k].path.empty() && hostsim::same_path(outputs[i].path, outputs[k].path))
                return outputs[i].path + ": given to both " + outputs[k].option + " and " + outputs[i].option;
        }
    }
    return std::nullopt;
}

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point start)
{
    return std::chrono::duration<double>(steady::now() - start).count();
}

// What a run wrote, for the page to say.
[[maybe_unused]] std::string written_text(const options &opt)
{
    std::string files;
    for (const std::string *path : {&opt.out_file, &opt.report_file, &opt.svg_file})
        if (!path->empty()) files += (files.empty() ? "" : ", ") + *path;
    return files.empty() ? "No output was asked for (--out, --report, --svg)." : "Written: " + files + ".";
}

// What is written once the page is done with, for the page to say while it offers an undo.
[[maybe_unused]] std::string pending_outputs_text(const options &opt)
{
    std::string files;
    for (const std::string *path : {&opt.out_file, &opt.report_file, &opt.svg_file})
        if (!path->empty()) files += (files.empty() ? "" : ", ") + *path;
    return files.empty() ? "No output was asked for (--out, --report, --svg)."
                         : "Closing this page (or Ctrl-C) writes " + files + ", of the part as it is then.";
}

std::string plural(std::size_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int main(int argc, char **argv)
{
#if defined(_WIN32)
    // What hostsim prints reads the same on every system: no CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::ios::sync_with_stdio(false);
#if !defined(_WIN32)
    open_closed_standard_streams();
#endif
    hostsim::handle_interrupts();
    options opt;
    if (std::optional<int> stop = hostsim::parse_command_line(argc, argv, &opt)) return *stop;
    if (std::optional<std::string> error = check_output_paths(opt)) return input_error(*error);
    // A drawing is read from its file mapped: cut short under hostsim, it ends the run as an input error.
    hostsim::set_cut_short_message("hostsim: " + opt.part_file + ": cut short while it was being read; nothing written");
#if !defined(HOSTSIM_STEP)
    if (hostsim::is_step_name(opt.out_file))
        return input_error(opt.out_file + ": --out cannot write STEP in this build of hostsim: it needs Open CASCADE, "
                           "which this build leaves out (the Windows build does); a .json or .dxf name can");
#endif
#if !defined(HOSTSIM_SERVE)
    if (opt.serve)
        return input_error("--serve is not in this build of hostsim: it needs cpp-httplib, which this build "
                           "leaves out (the Windows build does); --session and --interactive work as ever");
#endif

    hostsim::progress_line progress(!opt.quiet && hostsim::stderr_is_terminal());
    steady::time_point start = steady::now();
    std::string error;
    // Open CASCADE comes with the STEP module, loaded for a model read or written and for nothing else.
    hostsim::step_loader step;
#if defined(HOSTSIM_STEP)
    for (const std::string *path : {&opt.part_file, &opt.out_file})
        if (hostsim::is_step_name(*path) && !step.load(&error)) return input_error(*path + ": " + error);
#endif
    std::optional<standin::part> part;
    std::optional<hostsim::dxf_drawing> drawing;  // the drawing read, to write back into
    hostsim::entity_handles handles;                // its entities' handles, for the terminal's listing
    progress.start("reading " + opt.part_file, "objects");
    if (hostsim::is_dxf_name(opt.part_file)) {
        double tolerance = opt.distance_tolerance.value_or(hostsim::default_dxf_distance_tolerance);
        std::optional<hostsim::dxf_part> read = hostsim::load_dxf(opt.part_file, tolerance, &error);
        progress.stop();
        if (!read) return input_error(error);
        if (!opt.quiet) {
            std::cout << opt.part_file << ": " << plural(read->entities, "entity", "entities") << " in model space, "
                      << plural(read->part.objects().size(), "object", "objects")
                      << "; left out: " << hostsim::left_out_text(*read) << "; distance tolerance "
                      << hostsim::number_text(tolerance)
                      << (opt.distance_tolerance ? "\n" : " (the default; --distance-tolerance sets another)\n");
            for (const std::string &warning : read->warnings) std::cout << warning << "\n";
        }
        // Refused before the command runs, so that no answer the user gives is lost.
        if (hostsim::is_dxf_name(opt.out_file) && read->drawing.handles_used_up)
            return input_error(opt.part_file + ": a handle is FFFFFFFFFFFFFFFF, the largest there is, so the joined "
                               "curves can have no handle above every other: --out cannot write it as a drawing "
                               "(a .json name can)");
        part = std::move(read->part);
        handles = std::move(read->handles);
        if (hostsim::is_dxf_name(opt.out_file)) drawing = std::move(read->drawing);  // else its text goes now
    } else if (hostsim::is_step_name(opt.part_file)) {
        std::optional<hostsim::step_part> read =
            step.load_step(opt.part_file, opt.distance_tolerance, &error, [&](const std::string &stage) {
                progress.start("reading " + opt.part_file + ": " + stage);
            });
        progress.stop();
        if (!read) return input_error(error);
        if (!opt.quiet) std::cout << hostsim::step_summary(opt.part_file, *read) << "\n";
        part = std::move(read->part);
    } else {
        part = hostsim::load_part(opt.part_file, &error, [&progress](std::size_t n) { progress.count(n); });
        progress.stop();
        if (!part) return input_error(error);
        if (opt.distance_tolerance) part->distance_tolerance = *opt.distance_tolerance;
    }
#if defined(HOSTSIM_STEP)
    // A model is written back as OCCT reads it: read again now, so that a
    // model it cannot read is refused before the command runs.
    hostsim::kept_step_model model;
    if (hostsim::is_step_name(opt.out_file) && hostsim::is_step_name(opt.part_file)) {
        progress.start("reading " + opt.part_file + " again, to write it back");
        model = step.read_model(opt.part_file, &error);
        progress.stop();
        if (!model) return input_error(error);
    }
    std::vector<std::string> wires_left_out;
#endif
    bool step_failed = false;
    std::optional<hostsim::session> session;
    if (!opt.session_file.empty()) {
        progress.start("reading " + opt.session_file);
        session = hostsim::load_session(opt.session_file, &error);
        progress.stop();
        if (!session) return input_error(error);
        // A face the part does not have is refused now, not when its dialog opens.
        if (std::optional<std::string> why = hostsim::pick_rule_error(*session, *part)) return input_error(*why);
    }
    double read_seconds = seconds_since(start);

    hostsim::output_files outputs;
    for (const std::string *path : {&opt.out_file, &opt.report_file, &opt.svg_file}) {
        if (!path->empty() && !outputs.reserve(*path, &error)) return input_error(error);
    }

    hostsim::user_library library;
    std::string library_path = opt.library.empty() ? hostsim::default_library_path() : opt.library;
    if (!library.load(library_path, &error)) {
        std::cerr << "hostsim: " << error << "\n";
        return exit_bad_library;
    }

    std::ostream discarded(nullptr);  // no buffer: what --quiet hides is dropped, not kept
    std::ostream &shown = opt.quiet ? discarded : std::cout;
    standin::host host(std::move(*part));
    hostsim::session_dialogs scripted(shown, std::cerr);
    // Answers piped in are echoed, so that a transcript reads as the session went.
    hostsim::typed_input typed;
    hostsim::terminal_dialogs terminal(typed, opt.quiet ? std::cerr : std::cout, host.model(),
                                       !hostsim::stdin_is_terminal());
    terminal.set_handles(&handles);
    hostsim::progress_user_interface terminal_with_progress(terminal, progress);
    hostsim::progress_user_interface scripted_with_progress(scripted, progress);
    hostsim::join_chains_dialogs chains(host, shown);
    hostsim::progress_user_interface chains_with_progress(chains, progress);

    scripted.set_part(&host.model());
    // The trace is only for the report, and past a size only its counts are.
    host.set_tracing(!opt.report_file.empty() && opt.report_trace != "summary");
    if (opt.report_trace == "auto") host.set_trace_limit(hostsim::report_trace_limit);
    // Ctrl-C at the terminal cancels the open dialog too, as it does on the page.
    std::optional<hostsim::on_interrupt> cancel_typing;
#if defined(HOSTSIM_SERVE)
    // Ctrl-C cancels the open dialog, as its Cancel would; a second one ends hostsim.
    std::atomic<bool> ctrl_c{false};
    std::optional<hostsim::on_interrupt> cancel_on_ctrl_c;
    std::optional<hostsim::served_run> served;
    if (opt.serve) {
        served.emplace(host, std::filesystem::path(opt.part_file).filename().string(), shown,
                       [&ctrl_c] { return ctrl_c.load(); });
        if (!served->start(opt.port, &error)) return input_error(error);
        cancel_on_ctrl_c.emplace([&ctrl_c] { ctrl_c = true; });
        host.set_user_interface(&served->dialogs());
        std::cout << "hostsim: the command's dialogs are on the page at " << served->address()
                  << "\n(closing the page or Ctrl-C cancels the open dialog)\n"
                  << std::flush;
        served->show_part();
    } else
#endif
    if (opt.interactive) {
        host.set_user_interface(&terminal_with_progress);
        cancel_typing.emplace([&typed] { typed.interrupt(); });
    } else if (opt.join_chains) {
        host.set_user_interface(&chains_with_progress);
    } else {
        host.set_user_interface(&scripted_with_progress);
        if (session) {
            for (hostsim::dialog_answer &answer : session->dialogs) {
                if (answer.is_selection) scripted.add_selection(std::move(answer.selection), answer.rule);
                else scripted.script().add_entry(answer.entry);
            }
        }
    }
    if (session) {
        for (const hostsim::fault_spec &fault : session->faults)
            host.inject_fault(fault.op, fault.nth, fault.code, fault.effects);
        host.set_listing_window_available(session->listing_window);
    }

    start = steady::now();
    int unload_policy = 0;
    {
        standin::scoped_host attach(host);
        int retcode = 0;
        library.ufusr(nullptr, &retcode, 0);
        unload_policy = library.ufusr_ask_unload();
    }
    cancel_typing.reset();
    if (opt.interactive) terminal.command_ended();
#if defined(HOSTSIM_SERVE)
    // The page may undo the joins before the outputs are written; Ctrl-C or closing it finishes.
    if (served) served->offer_undo(host, pending_outputs_text(opt));
    cancel_on_ctrl_c.reset();  // no dialog is left to cancel: Ctrl-C ends hostsim again
#endif
    progress.stop();
    double command_seconds = seconds_since(start);
    std::cout.flush();

    if (std::optional<std::size_t> index = scripted.script().mismatch_index()) {
        bool selection_opened = !session->dialogs[*index].is_selection;
        return input_error(hostsim::session_mismatch_error(*session, *index, selection_opened, host.fired_faults()));
    }
    std::vector<std::size_t> unused;
    if (session) unused = hostsim::unused_answers(*session, scripted.script().taken());
    for (std::size_t index : unused) std::cerr << "hostsim: " << hostsim::unused_answer_note(*session, index) << "\n";
    for (const std::string &line : hostsim::contract_violation_lines(host)) std::cerr << "hostsim: " << line << "\n";

    // The user's undo once the command has ended, the last mark first; the outputs are of the part undone.
    if (session && session->undo) {
        if (*session->undo > host.undo_marks().size())
            return input_error(hostsim::session_undo_error(*session, host.undo_marks().size()));
        for (std::size_t i = 0; i < *session->undo; ++i) shown << hostsim::undo_last_mark(host) << "\n";
    }
    if (opt.interactive) terminal.offer_undo(host);
    // The chains' index is not written: let it go before the outputs are.
    if (opt.join_chains) chains.finish();

    start = steady::now();
    progress.start("writing the outputs");
    hostsim::dxf_write_options dxf_options;
    if (opt.rational_splines) dxf_options.splines = hostsim::dxf::spline_form::rational;
    hostsim::dxf_written dxf_written;
    // The drawing is written back from its file, mapped: one changed since it
    // was read (by another program, in place) is not written from, and then
    // nothing is. Checked again once written, before the outputs replace anything.
    auto drawing_unchanged = [&] {
        if (!drawing || drawing->text.unchanged()) return true;
        error = opt.part_file + ": changed since it was read; " + opt.out_file + " not written";
        for (const std::string *path : {&opt.report_file, &opt.svg_file})
            if (!path->empty()) error += ", nor " + *path;
        return false;
    };
    bool written =
        drawing_unchanged() &&
        (opt.out_file.empty() ||
         outputs.write(
             opt.out_file,
             [&](const hostsim::output_files::piece_sink &sink) {
#if defined(HOSTSIM_STEP)
                 if (hostsim::is_step_name(opt.out_file)) {
                     // A model's own edges and curves are in it already: its joined curves are added.
                     std::string why;
                     step_failed = !step.write_part(model.get(), host.model(), host.joined(),
                                                    host.model().distance_tolerance, sink, &wires_left_out, &why);
                     if (step_failed) error = opt.out_file + ": cannot be written: " + why;
                     return;
                 }
#endif
                 dxf_written = {};
                 if (!hostsim::is_dxf_name(opt.out_file)) hostsim::write_part(host.model(), sink);
                 else if (drawing) hostsim::write_dxf(*drawing, host.model(), sink, dxf_options, &dxf_written);
                 else hostsim::write_dxf(hostsim::empty_drawing(), host.model(), sink, dxf_options, &dxf_written);
             },
             &error)) &&
        drawing_unchanged() &&
        !step_failed &&  // its temporary file is then removed with the others
        (opt.report_file.empty() ||
         outputs.write(opt.report_file,
                       [&] {
                           const hostsim::left_alone_counts left_alone = chains.left_alone();
                           return hostsim::report_text(host, unload_policy, {JOIN_CURVE_VERSION, library.version()},
                                                       unused, opt.join_chains ? &chains.passes() : nullptr,
                                                       opt.join_chains ? &left_alone : nullptr,
                                                       hostsim::report_calls(opt.report_trace, host));
                       }(),
                       &error)) &&
        (opt.svg_file.empty() || outputs.write(opt.svg_file, hostsim::svg_text(host), &error)) &&
        outputs.commit(&error);
    progress.stop();
#if defined(HOSTSIM_SERVE)
    if (served) served->finished(written ? written_text(opt) : "Nothing was written: " + error);
#endif
    if (!written) return input_error(error);
    double write_seconds = seconds_since(start);
#if defined(HOSTSIM_STEP)
    for (const std::string &wire : wires_left_out)
        std::cerr << "hostsim: " << opt.out_file << ": left out " << wire << "\n";
#endif

    for (const std::string *path : {&opt.out_file, &opt.report_file, &opt.svg_file})
        if (!path->empty()) shown << "wrote " << *path << "\n";
    // What a reader may draw otherwise than the members, and how to have it the other way.
    if (dxf_written.near_splines)
        shown << "  " << plural(dxf_written.near_splines, "SPLINE holds", "SPLINEs hold")
              << " conics or rational splines as cubic spans within 1e-9 of the curve's size, as every reader draws"
                 " them (--dxf-splines rational writes them exactly)\n";
    if (dxf_written.weighted_splines)
        shown << "  " << plural(dxf_written.weighted_splines, "SPLINE holds", "SPLINEs hold")
              << " weights (conics or rational splines, exactly): readers that ignore weights draw them otherwise"
                 " (--dxf-splines cubic writes cubic spans near them)\n";

    if (opt.join_chains)
        std::cout << hostsim::join_chains_summary(chains, host) << "\n";
    else
        std::cout << hostsim::run_summary(host) << "\n";
    if (opt.timings) {
        std::fprintf(stderr, "timings: read %.3f s, command %.3f s, write %.3f s\n", read_seconds,
                     command_seconds, write_seconds);
    }
    // Everything is written: a large part is not taken apart object by object
    // (at 10^6 objects some 20 ms), the system takes its memory back at once.
    // A page served may still be talking to its server, which ends in order.
    if (host.model().objects().size() >= quick_exit_objects && !opt.serve) {
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(exit_ran);
    }
    return exit_ran;
}

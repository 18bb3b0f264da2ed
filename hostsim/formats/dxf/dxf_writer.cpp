#include "formats/dxf/dxf_writer.h"

#include "formats/dxf/curve_pieces.h"
#include "formats/dxf/dxf_codes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace hostsim {

namespace {

std::string upper(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

constexpr int joined_layer_color = 1;  // red: the joined curves stand out
constexpr int other_layer_color = 7;

// A piece of new text at `at`, replacing the text up to `end`: `text`, then `more`.
struct splice {
    std::size_t at;
    std::size_t end;
    std::string text;
    std::vector<std::string> more = {};
    bool entities = false;  // then the new entities
};

// A piece of the output, in order: the drawing's own text, new text made
// before the output starts, or a range of new objects' entities.
struct output_piece {
    enum class kind { drawing_text, made, objects };
    kind what = kind::made;
    std::size_t from = 0, to = 0;      // the drawing's text [from, to), or the objects [from, to)
    const std::string *made = nullptr;
    std::uint64_t first_handle = 0;    // the objects': the handle one writer reaches at `from`
};

class drawing_writer {
public:
    drawing_writer(const dxf_drawing &d, const standin::part &part, const dxf_write_options &options,
                   dxf_written *written, const dxf_write_split &split)
        : d_(d), part_(part), options_(options), written_(written), out_(d.eol), next_handle_(d.next_handle),
          split_(split)
    {
        modern_ = d.version >= "AC1012";  // subclass markers and owners, from R13
        lwpolyline_ = d.version >= "AC1014";
        joined_layer_ = joined_layer_name(d, part);
    }

    void write(const std::function<void(const std::string &)> &sink)
    {
        std::vector<splice> splices;
        std::vector<std::string> new_layers = layers_to_add();
        if (d_.layer_table_end != dxf_drawing::none && !new_layers.empty()) {
            for (const std::string &name : new_layers) write_layer(name);
            splices.push_back({d_.layer_table_end, d_.layer_table_end, take()});
            if (d_.layer_count_begin != dxf_drawing::none)
                splices.push_back({d_.layer_count_begin, d_.layer_count_end,
                                   std::to_string(d_.layer_count + static_cast<long long>(new_layers.size()))});
        }

        // The new entities go into the drawing's ENTITIES section, or a new
        // one before EOF, a range of objects at a time as the output goes.
        const std::size_t last = part_.objects().size(), first = std::min(d_.object_count, last);
        const bool any = std::any_of(part_.objects().begin() + static_cast<std::ptrdiff_t>(first), part_.objects().end(),
                                     [](const standin::part_object &o) { return !o.points.empty(); });
        const std::size_t threads = threads_for(last - first, d_.text.size());
        std::vector<output_piece> ranges = plan_ranges(first, last, threads);
        if (d_.entities_end != dxf_drawing::none) {
            splices.push_back({d_.entities_end, d_.entities_end, "", {}, true});
        } else if (any && d_.eof_begin != dxf_drawing::none) {
            out_.text(0, "SECTION");
            out_.text(2, "ENTITIES");
            std::string section = take();
            out_.text(0, "ENDSEC");
            splices.push_back({d_.eof_begin, d_.eof_begin, std::move(section), {take()}, true});
        } else {
            ranges.clear();  // nowhere to go
        }

        if (d_.has_handles && next_handle_ != d_.next_handle) {
            if (d_.handseed_begin != dxf_drawing::none) {
                splices.push_back({d_.handseed_begin, d_.handseed_end, dxf::handle_text(next_handle_)});
            } else if (d_.header_end != dxf_drawing::none) {
                out_.text(9, "$HANDSEED");
                out_.handle(5, next_handle_);
                splices.push_back({d_.header_end, d_.header_end, take()});
            }
        }

        std::stable_sort(splices.begin(), splices.end(),
                         [](const splice &a, const splice &b) { return a.at < b.at; });
        // The output as pieces, in order: the drawing's own text in pieces of
        // a bounded size, each let go once copied out (a mapped file's pages).
        std::vector<output_piece> pieces;
        const std::size_t piece = std::max<std::size_t>(split_.text_piece, 1);
        auto copy = [&](std::size_t from, std::size_t to) {
            for (std::size_t at = from; at < to; at += std::min(piece, to - at))
                pieces.push_back({output_piece::kind::drawing_text, at, at + std::min(piece, to - at)});
        };
        auto made = [&](const std::string &text) {
            if (!text.empty()) pieces.push_back({output_piece::kind::made, 0, 0, &text});
        };
        std::size_t pos = 0;
        for (const splice &s : splices) {
            copy(pos, s.at);
            pos = std::max(pos, s.at);
            made(s.text);
            if (s.entities) pieces.insert(pieces.end(), ranges.begin(), ranges.end());
            for (const std::string &more : s.more) made(more);
            pos = std::max(pos, s.end);
        }
        copy(pos, d_.text.size());
        hand_on(pieces, threads, sink);
        d_.text.release(0, d_.text.size());  // the pages at the pieces' edges
    }

private:
    // One thread for a small drawing; for one with many new objects or a
    // large text, one a core, up to 8, or as many as the caller asks.
    std::size_t threads_for(std::size_t new_objects, std::size_t text_bytes) const
    {
        if (split_.threads) return std::min<std::size_t>(split_.threads, 64);
        if (new_objects < 1024 && text_bytes < (std::size_t{8} << 20)) return 1;
        return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    }

    // The new objects in ranges of about split_.range_weight points each (a
    // range's text is then of a bounded size, whatever its objects), each
    // range with the handle one writer would reach at its start: the ranges'
    // handles are counted first (a dry run that formats nothing) when the
    // drawing has handles, on `threads` threads. next_handle_ is left past
    // the last range's, as after one writer.
    std::vector<output_piece> plan_ranges(std::size_t first, std::size_t last, std::size_t threads)
    {
        std::vector<output_piece> ranges;
        std::size_t weight = 0;
        for (std::size_t i = first; i < last; ++i) {
            if (ranges.empty() || weight >= split_.range_weight) {
                if (!ranges.empty()) ranges.back().to = i;
                ranges.push_back({output_piece::kind::objects, i, last});
                weight = 0;
            }
            const standin::part_object &object = part_.objects()[i];
            weight += 1 + object.points.size() + object.pieces.size();
        }
        std::vector<std::uint64_t> handles(ranges.size(), 0);  // how many each range takes
        if (d_.has_handles) {
            std::atomic<std::size_t> next{0};
            auto count = [&] {
                drawing_writer counting = *this;
                counting.written_ = nullptr;  // a dry run: what it writes is counted by the run itself
                counting.out_.drop_pairs(true);
                for (std::size_t r; (r = next++) < ranges.size();) {
                    counting.next_handle_ = 0;
                    for (std::size_t i = ranges[r].from; i < ranges[r].to; ++i)
                        counting.write_entity(part_.objects()[i]);
                    handles[r] = counting.next_handle_;
                }
            };
            std::vector<std::thread> pool;
            for (std::size_t t = 1; t < std::min(threads, ranges.size()); ++t) pool.emplace_back(count);
            count();
            for (std::thread &t : pool) t.join();
        }
        for (std::size_t r = 0; r < ranges.size(); ++r) {
            ranges[r].first_handle = next_handle_;
            next_handle_ += handles[r];
        }
        return ranges;
    }

    // The text of a piece other than made text, into `text`, by `writer`.
    void make(const output_piece &piece, drawing_writer &writer, std::string *text) const
    {
        text->clear();
        if (piece.what == output_piece::kind::drawing_text) {
            text->assign(d_.text.view().substr(piece.from, piece.to - piece.from));
            d_.text.release(piece.from, piece.to);
            return;
        }
        writer.next_handle_ = piece.first_handle;
        writer.out_.out().swap(*text);
        for (std::size_t i = piece.from; i < piece.to; ++i) writer.write_entity(part_.objects()[i]);
        writer.out_.out().swap(*text);
    }

    // The pieces handed to `sink` in order. On several threads each piece is
    // made on any of them, and handed on as soon as it and those before it
    // are done; at most a few pieces ahead of the one handed on are made and
    // waiting, and their buffers are used again, so that memory stays a few
    // pieces' worth and is not taken anew for each. The text is what one
    // thread makes: each range starts from its planned handle.
    void hand_on(const std::vector<output_piece> &pieces, std::size_t threads,
                 const std::function<void(const std::string &)> &sink)
    {
        auto hand = [&](const output_piece &piece, const std::string &text) {
            const std::string &out = piece.what == output_piece::kind::made ? *piece.made : text;
            if (!out.empty()) sink(out);
        };
        threads = std::min(threads, pieces.size());
        if (threads < 2) {
            drawing_writer range = *this;
            std::string text;
            for (const output_piece &piece : pieces) {
                if (piece.what != output_piece::kind::made) make(piece, range, &text);
                hand(piece, text);
            }
            return;
        }
        const std::size_t ahead = 2 * threads;
        std::vector<std::string> texts(pieces.size());
        std::vector<char> done(pieces.size(), 0);
        std::vector<std::string> spare;  // the buffers of pieces handed on
        std::vector<dxf_written> written(threads);  // each thread's own, summed once all are done
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t next = 0, handed = 0;
        bool stop = false;
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                drawing_writer range = *this;
                range.written_ = written_ ? &written[t] : nullptr;
                while (true) {
                    std::size_t r = 0;
                    std::string text;
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        changed.wait(lock, [&] { return stop || next >= pieces.size() || next < handed + ahead; });
                        if (stop || next >= pieces.size()) return;
                        r = next++;
                        if (!spare.empty()) {
                            text = std::move(spare.back());
                            spare.pop_back();
                        }
                    }
                    if (pieces[r].what != output_piece::kind::made) make(pieces[r], range, &text);
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        texts[r] = std::move(text);
                        done[r] = 1;
                    }
                    changed.notify_all();
                }
            });
        // The threads stop and are joined however this ends, a sink that throws included.
        struct joining {
            std::vector<std::thread> &pool;
            std::mutex &mutex;
            std::condition_variable &changed;
            bool &stop;
            ~joining()
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    stop = true;
                }
                changed.notify_all();
                for (std::thread &t : pool) t.join();
            }
        } join_all{pool, mutex, changed, stop};
        for (std::size_t r = 0; r < pieces.size(); ++r) {
            std::string text;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return done[r] != 0; });
                text = std::move(texts[r]);
            }
            hand(pieces[r], text);
            {
                std::lock_guard<std::mutex> lock(mutex);
                handed = r + 1;
                if (spare.size() < threads + ahead) spare.push_back(std::move(text));
            }
            changed.notify_all();
        }
        if (written_)
            for (const dxf_written &w : written) {
                written_->near_splines += w.near_splines;
                written_->weighted_splines += w.weighted_splines;
            }
    }

    std::string take()
    {
        std::string text = std::move(out_.out());
        out_.out().clear();
        return text;
    }

    std::uint64_t new_handle() { return next_handle_++; }

    std::string entity_layer(const standin::part_object &object) const
    {
        if (!object.joined_from.empty()) return joined_layer_;
        return object.layer.empty() ? "0" : object.layer.str();
    }

    // The layers that new entities use and the layer table lacks, in order of first use.
    std::vector<std::string> layers_to_add() const
    {
        std::set<std::string> known(d_.layer_names.begin(), d_.layer_names.end());
        std::vector<std::string> added;
        for (std::size_t i = d_.object_count; i < part_.objects().size(); ++i) {
            std::string name = entity_layer(part_.objects()[i]);
            if (known.insert(upper(name)).second) added.push_back(name);
        }
        return added;
    }

    void write_layer(const std::string &name)
    {
        bool subclassed = false;
        std::string linetype = "CONTINUOUS", owner;
        std::vector<std::pair<int, std::string>> kept;
        for (const auto &[code, value] : d_.layer_template) {
            if (code == 100) subclassed = true;
            if (code == 6) linetype = value;
            if (code == 330) owner = value;
            if (code == 370 || code == 390) kept.emplace_back(code, value);
        }
        out_.text(0, "LAYER");
        if (d_.has_handles) out_.handle(5, new_handle());
        if (!owner.empty()) out_.text(330, owner);
        else if (modern_ && d_.layer_table_handle) out_.handle(330, d_.layer_table_handle);
        if (subclassed || modern_) {
            out_.text(100, "AcDbSymbolTableRecord");
            out_.text(100, "AcDbLayerTableRecord");
        }
        out_.text(2, name);
        out_.integer(70, 0);
        out_.integer(62, name == joined_layer_ ? joined_layer_color : other_layer_color);
        out_.text(6, linetype);
        for (const auto &[code, value] : kept) out_.text(code, value);
    }

    // The start of an entity: type, handle, owner, layer.
    std::uint64_t entity_start(const char *type, const std::string &layer, std::uint64_t owner)
    {
        std::uint64_t handle = d_.has_handles ? new_handle() : 0;
        out_.text(0, type);
        if (d_.has_handles) out_.handle(5, handle);
        if (modern_) {
            if (owner) out_.handle(330, owner);
            out_.text(100, "AcDbEntity");
        }
        out_.text(8, layer);
        return handle;
    }

    void subclass(const char *name)
    {
        if (modern_) out_.text(100, name);
    }

    void write_normal(const standin::point3 &normal)
    {
        if (normal == standin::point3{0, 0, 1}) return;
        out_.real(210, normal[0]);
        out_.real(220, normal[1]);
        out_.real(230, normal[2]);
    }

    // A curve joined from a drawing's entities, as exactly as its members are:
    // a lone full circle stays a CIRCLE; lines and circular arcs in one plane
    // make one polyline with a vertex a member and the arcs' bulges; anything
    // else (an ellipse or a spline among them, or not in one plane) one SPLINE.
    // R12 has no SPLINE: there such a curve is its points, as a 3D POLYLINE.
    bool write_exact(const standin::part_object &object, const std::string &layer)
    {
        using namespace dxf;
        const standin::exact_pieces kept(object);
        const std::vector<curve_piece> &pieces = kept.get();
        const bool closed = chain_closes(pieces, part_.distance_tolerance);
        plane_polyline polyline;
        const bool planar = planar_polyline(pieces, closed, &polyline) && is_finite(polyline);
        if (planar && pieces.size() == 1 && pieces[0].kind != piece_kind::line &&
            std::fabs(pieces[0].end_parameter - pieces[0].start_parameter) >= dxf::full_turn) {
            write_circle(pieces[0], polyline.normal, layer);
            return true;
        }
        if (planar) {
            if (lwpolyline_) write_lwpolyline(polyline, layer);
            else write_polyline(polyline, layer);
            return true;
        }
        if (!modern_) return false;
        nurbs curve = joined_nurbs(pieces, closed, options_.splines);
        // Members at the edge of what doubles hold can make numbers that are not: their points then.
        if (!is_finite(curve)) return false;
        write_spline(curve, layer);
        if (written_) {
            written_->near_splines += curve.approximated;
            written_->weighted_splines += !curve.weights.empty();
        }
        return true;
    }

    void write_circle(const dxf::curve_piece &circle, const standin::point3 &normal, const std::string &layer)
    {
        entity_start("CIRCLE", layer, d_.model_space_handle);
        subclass("AcDbCircle");
        standin::point3 center = dxf::world_to_object(normal, circle.center);
        out_.real(10, center[0]);
        out_.real(20, center[1]);
        out_.real(30, center[2]);
        out_.real(40, std::sqrt(circle.axis_u[0] * circle.axis_u[0] + circle.axis_u[1] * circle.axis_u[1] +
                                circle.axis_u[2] * circle.axis_u[2]));
        write_normal(normal);
    }

    void write_lwpolyline(const dxf::plane_polyline &polyline, const std::string &layer)
    {
        entity_start("LWPOLYLINE", layer, d_.model_space_handle);
        subclass("AcDbPolyline");
        out_.integer(90, static_cast<long long>(polyline.vertices.size()));
        out_.integer(70, polyline.closed ? 1 : 0);
        if (polyline.elevation != 0) out_.real(38, polyline.elevation);
        for (const dxf::plane_polyline::vertex &v : polyline.vertices) {
            out_.real(10, v.x);
            out_.real(20, v.y);
            if (v.bulge != 0) out_.real(42, v.bulge);
        }
        write_normal(polyline.normal);
    }

    // A 2D POLYLINE with bulges, where the drawing is older than the LWPOLYLINE.
    void write_polyline(const dxf::plane_polyline &polyline, const std::string &layer)
    {
        std::uint64_t owner = entity_start("POLYLINE", layer, d_.model_space_handle);
        subclass("AcDb2dPolyline");
        out_.integer(66, 1);
        out_.real(10, 0);
        out_.real(20, 0);
        out_.real(30, polyline.elevation);
        out_.integer(70, polyline.closed ? 1 : 0);
        write_normal(polyline.normal);
        for (const dxf::plane_polyline::vertex &v : polyline.vertices) {
            entity_start("VERTEX", layer, owner);
            subclass("AcDbVertex");
            subclass("AcDb2dVertex");
            out_.real(10, v.x);
            out_.real(20, v.y);
            out_.real(30, polyline.elevation);
            if (v.bulge != 0) out_.real(42, v.bulge);
            out_.integer(70, 0);
        }
        entity_start("SEQEND", layer, owner);
    }

    void write_spline(const dxf::nurbs &curve, const std::string &layer)
    {
        entity_start("SPLINE", layer, d_.model_space_handle);
        subclass("AcDbSpline");
        // The convex hull of its control points holds the curve: when they lie in a plane, so does it.
        standin::point3 normal{0, 0, 1};
        const bool planar = dxf::plane_of(curve, &normal);
        if (planar) {
            out_.real(210, normal[0]);
            out_.real(220, normal[1]);
            out_.real(230, normal[2]);
        }
        // 1: closed (its last control point its first, its knots clamped, not periodic), 4: rational, 8: planar
        out_.integer(70, (curve.closed ? 1 : 0) | (curve.weights.empty() ? 0 : 4) | (planar ? 8 : 0));
        out_.integer(71, curve.degree);
        out_.integer(72, static_cast<long long>(curve.knots.size()));
        out_.integer(73, static_cast<long long>(curve.control.size()));
        out_.integer(74, 0);
        out_.real(42, 1e-10);
        out_.real(43, 1e-10);
        for (double u : curve.knots) out_.real(40, u);
        for (double w : curve.weights) out_.real(41, w);
        for (const standin::point3 &p : curve.control) {
            out_.real(10, p[0]);
            out_.real(20, p[1]);
            out_.real(30, p[2]);
        }
    }

    static bool lone_line(const standin::part_object &object)
    {
        if (object.pieces.empty()) return object.points.size() == 2;
        const std::vector<standin::curve_piece> *kept = object.pieces.vector();
        return kept && kept->size() == 1 && (*kept)[0].kind == standin::piece_kind::line;
    }

    void write_entity(const standin::part_object &object)
    {
        std::string layer = entity_layer(object);
        const standin::point_list &points = object.points;
        if (points.empty()) return;
        if (object.exact && object.kind != standin::object_kind::point) {
            // A model's edge or curve, whose geometry is known, as exactly as a joined curve:
            // a lone line a LINE, any other its pieces.
            if (object.joined_from.empty() && lone_line(object)) {
                entity_start("LINE", layer, d_.model_space_handle);
                subclass("AcDbLine");
                const standin::curve_piece *piece = object.pieces.empty() ? nullptr : &object.pieces.vector()->front();
                const standin::point3 &from = piece ? piece->start : points.front();
                const standin::point3 &to = piece ? piece->end : points.back();
                out_.real(10, from[0]);
                out_.real(20, from[1]);
                out_.real(30, from[2]);
                out_.real(11, to[0]);
                out_.real(21, to[1]);
                out_.real(31, to[2]);
                return;
            }
            if ((!object.pieces.empty() || object.lines_only) && write_exact(object, layer)) return;
        }
        if (object.kind == standin::object_kind::point) {
            entity_start("POINT", layer, d_.model_space_handle);
            subclass("AcDbPoint");
            out_.real(10, points[0][0]);
            out_.real(20, points[0][1]);
            out_.real(30, points[0][2]);
            return;
        }
        double z = points[0][2];
        bool flat = std::all_of(points.begin(), points.end(), [z](const standin::point3 &p) { return p[2] == z; });
        if (flat && lwpolyline_) {
            entity_start("LWPOLYLINE", layer, d_.model_space_handle);
            subclass("AcDbPolyline");
            out_.integer(90, static_cast<long long>(points.size()));
            out_.integer(70, 0);
            if (z != 0) out_.real(38, z);
            for (const standin::point3 &p : points) {
                out_.real(10, p[0]);
                out_.real(20, p[1]);
            }
            return;
        }
        std::uint64_t polyline = entity_start("POLYLINE", layer, d_.model_space_handle);
        subclass(flat ? "AcDb2dPolyline" : "AcDb3dPolyline");
        out_.integer(66, 1);
        out_.real(10, 0);
        out_.real(20, 0);
        out_.real(30, flat ? z : 0.0);
        out_.integer(70, flat ? 0 : 8);
        for (const standin::point3 &p : points) {
            entity_start("VERTEX", layer, polyline);
            subclass("AcDbVertex");
            subclass(flat ? "AcDb2dVertex" : "AcDb3dPolylineVertex");
            out_.real(10, p[0]);
            out_.real(20, p[1]);
            out_.real(30, p[2]);
            out_.integer(70, flat ? 0 : 32);
        }
        entity_start("SEQEND", layer, polyline);
    }

    const dxf_drawing &d_;
    const standin::part &part_;
    const dxf_write_options &options_;
    dxf_written *written_;
    dxf::group_writer out_;
    std::uint64_t next_handle_;
    dxf_write_split split_;
    bool modern_ = false;
    bool lwpolyline_ = false;
    std::string joined_layer_;
};

}  // namespace

std::string joined_layer_name(const dxf_drawing &drawing, const standin::part &part)
{
    std::set<std::string> taken(drawing.layer_names.begin(), drawing.layer_names.end());
    const standin::layer_name *last = nullptr;  // objects come in runs of one layer: each run looked up once
    for (std::size_t i = 0; i < drawing.object_count && i < part.objects().size(); ++i) {
        const standin::layer_name &layer = part.objects()[i].layer;
        if (last && *last == layer) continue;
        taken.insert(upper(layer.str()));
        last = &layer;
    }
    std::string name = "JOINED";
    for (int n = 2; taken.count(upper(name)); ++n) name = "JOINED_" + std::to_string(n);
    return name;
}

void write_dxf(const dxf_drawing &drawing, const standin::part &part,
               const std::function<void(const std::string &)> &sink, const dxf_write_options &options,
               dxf_written *written, const dxf_write_split &split)
{
    drawing_writer(drawing, part, options, written, split).write(sink);
}

dxf_drawing empty_drawing()
{
    dxf::group_writer w("\n");
    w.text(0, "SECTION");
    w.text(2, "HEADER");
    w.text(9, "$ACADVER");
    w.text(1, "AC1009");
    w.text(0, "ENDSEC");
    w.text(0, "SECTION");
    w.text(2, "TABLES");
    w.text(0, "TABLE");
    w.text(2, "LAYER");
    w.integer(70, 1);
    w.text(0, "LAYER");
    w.text(2, "0");
    w.integer(70, 0);
    w.integer(62, other_layer_color);
    w.text(6, "CONTINUOUS");
    w.text(0, "ENDTAB");
    w.text(0, "ENDSEC");
    w.text(0, "SECTION");
    w.text(2, "ENTITIES");
    w.text(0, "ENDSEC");
    w.text(0, "EOF");
    std::string error;
    std::optional<dxf_part> read = parse_dxf("empty.dxf", w.out(), 0.0, &error);
    return read ? std::move(read->drawing) : dxf_drawing();
}

}  // namespace hostsim

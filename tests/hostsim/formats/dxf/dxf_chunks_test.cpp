// A large ENTITIES section read in chunks on several threads gives what one
// reader in order gives: the same objects and tags, counts, warnings and
// drawing offsets, and the same first error with its line. Chunks of a few
// dozen bytes put a chunk's start at nearly every entity.
#include "dxf_fixtures.h"

#include <fstream>
#include <sstream>

namespace {

using namespace dxf_fixtures;

// Everything a read gives, as text, so that two reads compare at once and a
// difference shows: the objects in order with their tags and pieces, each
// found by its tag, the entity handles kept for those whose tag is not theirs.
std::string outcome(const std::string &text, std::size_t threads, std::size_t max_objects = 10000000,
                    std::size_t chunk_bytes = 40)
{
    hostsim::dxf_limits limits;
    limits.max_objects = max_objects;
    limits.threads = threads;
    limits.chunk_bytes = chunk_bytes;
    limits.chunked_section = 0;
    std::string error;
    std::optional<dxf_part> read = hostsim::parse_dxf("d.dxf", text, 0.001, &error, limits);
    if (!read) return "error: " + error;
    std::ostringstream out;
    out.precision(17);
    out << read->entities << " entities;";
    for (const auto &[kind, count] : read->left_out) out << " " << count << " " << kind << ";";
    for (const std::string &w : read->warnings) out << " " << w << ";";
    const hostsim::dxf_drawing &d = read->drawing;
    out << " ends " << d.entities_end << " " << d.eof_begin << " handle " << d.next_handle << " " << d.has_handles
        << " " << d.handles_used_up << " objects " << d.object_count << " unused tag " << read->part.unused_tag()
        << "\n";
    for (const auto &[tag, handle] : read->handles.others) out << "other " << tag << " " << handle << "\n";
    for (const standin::part_object &o : read->part.objects()) {
        // Whether its pieces take a block: none for an object without, however it was read.
        out << o.tag << " " << standin::kind_name(o.kind) << " " << o.layer << " " << o.exact << " " << o.pieces.size()
            << (o.pieces.address() ? " in a block" : "") << " " << (read->part.find(o.tag) == &o ? "found" : "lost") << " "
            << read->handles.handle_of(o).value_or(0);
        for (const point3 &p : o.points) out << " " << p[0] << "," << p[1] << "," << p[2];
        // Its pieces as every writer reads them, whatever form they are kept in.
        const standin::exact_pieces pieces(o);
        for (const standin::curve_piece &c : pieces.get()) {
            out << " piece " << int(c.kind);
            for (const point3 *p : {&c.start, &c.end, &c.center, &c.axis_u, &c.axis_v})
                out << " " << (*p)[0] << "," << (*p)[1] << "," << (*p)[2];
            out << " " << c.start_parameter << " " << c.end_parameter << " " << c.bulge << " " << c.degree << " "
                << c.knots.size() << " " << c.control.size();
        }
        out << "\n";
    }
    return out.str();
}

void expect_same_in_chunks(const char *what, const std::string &text, std::size_t max_objects = 10000000)
{
    SCOPED_TRACE(what);
    const std::string in_order = outcome(text, 1, max_objects);
    // The drawings of the first table read, those of the second are refused.
    EXPECT_EQ(in_order.rfind("error: ", 0) == 0, ::testing::UnitTest::GetInstance()->current_test_info()->name() ==
                                                     std::string("ErrorsInChunksAsInOrder"))
        << in_order;
    for (std::size_t threads : {2, 3, 8}) EXPECT_EQ(outcome(text, threads, max_objects), in_order) << threads << " threads";
    // Chunks, and the stretches the handles are scanned in, of other sizes: their edges elsewhere.
    for (std::size_t bytes : {100, 333, 1000})
        EXPECT_EQ(outcome(text, 5, max_objects, bytes), in_order) << "chunks of " << bytes << " bytes";
}

std::string lines(int from, int count, bool handles)
{
    std::string out;
    for (int i = from; i < from + count; ++i) {
        out += "0 LINE\n";
        if (handles) out += "5 " + std::to_string(100 + i) + "\n";
        out += "8 L" + std::to_string(i % 3) + "\n10 " + std::to_string(i) + "\n20 0\n30 0\n11 " +
               std::to_string(i + 1) + "\n21 0.5\n31 0\n";
    }
    return out;
}

const std::string polyline = "0 POLYLINE\n8 P\n66 1\n70 1\n0 VERTEX\n8 P\n10 0\n20 0\n42 0.5\n0 VERTEX\n8 P\n10 5\n20 0\n"
                             "0 VERTEX\n8 P\n10 5\n20 5\n0 SEQEND\n8 P\n";
const std::string block = "0 BLOCK\n2 B\n10 0\n20 0\n30 0\n0 LINE\n8 0\n10 0\n20 0\n30 0\n11 1\n21 1\n31 0\n0 ENDBLK\n";
const std::string insert_with_attributes = "0 INSERT\n8 I\n66 1\n2 B\n10 7\n20 7\n30 0\n0 ATTRIB\n8 I\n1 text\n0 SEQEND\n";

TEST(DxfChunks, DrawingsReadInChunksAsInOrder)
{
    expect_same_in_chunks("lines with handles", drawing(lines(0, 60, true)));
    expect_same_in_chunks("lines without handles, CR LF", pairs("0 SECTION\n2 ENTITIES\n" + lines(0, 40, false) +
                                                                    "0 ENDSEC\n0 EOF\n", "\r\n"));
    expect_same_in_chunks("a handle taken twice, and none", drawing(lines(0, 10, true) + lines(5, 10, true) +
                                                                     lines(20, 10, false)));
    expect_same_in_chunks("polylines among lines", drawing(lines(0, 10, true) + polyline + lines(10, 10, false) +
                                                            polyline + "0 ARC\n10 0\n20 0\n40 2\n50 0\n51 90\n0 TEXT\n1 t\n"));
    expect_same_in_chunks("inserts with attributes", drawing(lines(0, 10, true) + insert_with_attributes +
                                                              lines(10, 10, true) + insert_with_attributes +
                                                              insert_with_attributes + lines(20, 3, false),
                                                              block));
    expect_same_in_chunks("sections after ENTITIES",
                          drawing(lines(0, 20, true)).replace(drawing(lines(0, 20, true)).rfind("0\nEOF"), 5,
                                                               pairs("0 SECTION\n2 OBJECTS\n0 DICTIONARY\n5 C\n"
                                                                     "0 ENDSEC\n0 EOF\n")));
    expect_same_in_chunks("comments and stray groups", drawing("999 note\n" + lines(0, 10, true) + "999 note\n" +
                                                                lines(10, 10, false)));
    // Handles the part's table holds and some it cannot: far above the
    // objects' count (a hash map's until the table reaches them), and
    // FFFFFFFF, which leaves new tags the numbers no handle is.
    std::string high_handles;
    for (int i = 0; i < 30; ++i)
        high_handles += "0 LINE\n5 " + std::string(i % 3 == 0 ? "7" : i % 3 == 1 ? "1" : "") + std::to_string(3000 + i) +
                        "\n10 " + std::to_string(i) + "\n20 0\n11 " + std::to_string(i + 1) + "\n21 0\n";
    expect_same_in_chunks("handles far above the count", drawing(high_handles + lines(0, 20, false)));
    expect_same_in_chunks("a handle of FFFFFFFF", drawing(lines(0, 10, true) + "0 LINE\n5 FFFFFFFF\n10 0\n20 0\n11 1\n21 0\n" +
                                                           lines(10, 20, false) + lines(0, 5, true)));
    expect_same_in_chunks("a handle past 32 bits", drawing(lines(0, 10, false) + "0 LINE\n5 1FFFFFFFF0\n10 0\n20 0\n11 1\n21 0\n" +
                                                            lines(10, 10, true)));
    // What the handle scan must pass over, wherever its stretches start: the
    // HEADER's handles, a DIMSTYLE's block name, a long run of lines that are
    // all whole numbers (no value to tell a code line by), and a UTF-8 mark.
    std::string header = pairs("0 SECTION\n2 HEADER\n9 $ACADVER\n1 AC1015\n9 $HANDSEED\n5 20\n");
    for (int i = 0; i < 40; ++i) header += pairs("9 $V" + std::to_string(i) + "\n5 " + std::to_string(9000 + i) + "\n");
    header += pairs("0 ENDSEC\n0 SECTION\n2 TABLES\n0 TABLE\n2 DIMSTYLE\n0 DIMSTYLE\n105 30\n5 ABCDEF\n2 STANDARD\n"
                    "0 ENDTAB\n0 ENDSEC\n");
    std::string whole_numbers = "0 LWPOLYLINE\n5 41\n8 0\n90 200\n70 1\n";
    for (int i = 0; i < 200; ++i) whole_numbers += "10 " + std::to_string(i % 2 ? i : 0) + "\n20 " + std::to_string(i / 2 + 1) + "\n";
    const std::string in_sections = pairs("0 SECTION\n2 ENTITIES\n") + pairs(lines(0, 10, true) + whole_numbers +
                                                                               lines(10, 10, true)) +
                                    pairs("0 ENDSEC\n0 EOF\n");
    expect_same_in_chunks("handles in the HEADER and a DIMSTYLE, a run of whole numbers", header + in_sections);
    expect_same_in_chunks("a byte-order mark", "\xEF\xBB\xBF" + drawing(lines(0, 30, true)));
    std::ifstream file(std::string(EXAMPLES_DIR) + "/bracket.dxf", std::ios::binary);
    std::stringstream bracket;
    bracket << file.rdbuf();
    expect_same_in_chunks("the bracket", bracket.str());
}

TEST(DxfChunks, ErrorsInChunksAsInOrder)
{
    expect_same_in_chunks("a value that is no number, late", drawing(lines(0, 30, true) + "0 LINE\n10 x\n" + lines(30, 5, true)));
    expect_same_in_chunks("a group code that is no number, late", drawing(lines(0, 30, true) + "Q\nLINE\n" + lines(30, 5, true)));
    expect_same_in_chunks("two errors: the first told", drawing(lines(0, 10, true) + "0 LINE\n10 x\n" + lines(10, 20, true) +
                                                                 "0 LINE\n20 y\n"));
    expect_same_in_chunks("a polyline cut off by a line", drawing(lines(0, 10, true) +
                                                                   "0 POLYLINE\n66 1\n0 VERTEX\n10 0\n20 0\n" + lines(10, 10, true)));
    expect_same_in_chunks("the section cut off", pairs("0 SECTION\n2 ENTITIES\n" + lines(0, 30, true)));
    expect_same_in_chunks("too many objects", drawing(lines(0, 30, true)), 25);
    expect_same_in_chunks("points too large, late", drawing(lines(0, 30, true) + "0 ARC\n10 1e308\n20 0\n40 1e308\n" +
                                                             lines(30, 5, true) +
                                                             "0 SPLINE\n74 3\n11 0\n21 0\n11 1\n21 1e300\n11 2\n21 0\n"));
    expect_same_in_chunks("a spline's counts wrong, then an insert",
                          drawing(lines(0, 10, true) + "0 SPLINE\n71 3\n72 9\n40 0\n" + insert_with_attributes, block));
}

}  // namespace

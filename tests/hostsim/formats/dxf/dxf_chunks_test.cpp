// A large ENTITIES section read in chunks on several threads gives what one
// reader in order gives: the same objects and tags, counts, warnings and
// drawing offsets, and the same first error with its line. Chunks of a few
// dozen bytes put a chunk's start at nearly every entity.
#include "dxf_fixtures.h"

#include <fstream>
#include <sstream>

namespace {

using namespace dxf_fixtures;

// Everything a read gives, as text, so that two reads compare at once and a difference shows.
std::string outcome(const std::string &text, std::size_t threads, std::size_t max_objects = 10000000)
{
    hostsim::dxf_limits limits;
    limits.max_objects = max_objects;
    limits.threads = threads;
    limits.chunk_bytes = 40;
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
        << " objects " << d.object_count << "\n";
    for (const standin::part_object &o : read->part.objects()) {
        out << o.tag << " " << standin::kind_name(o.kind) << " " << o.layer << " " << o.exact << " " << o.pieces.size();
        for (const point3 &p : o.points) out << " " << p[0] << "," << p[1] << "," << p[2];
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
    expect_same_in_chunks("a spline's counts wrong, then an insert",
                          drawing(lines(0, 10, true) + "0 SPLINE\n71 3\n72 9\n40 0\n" + insert_with_attributes, block));
}

}  // namespace

// A drawing's text mapped from its file, its pages let go as the reader and
// the writer are done with them, reads and writes what the same text held in
// memory does; a file that is not regular is held in memory; a mapped file
// changed in place is told, one replaced by another is not (what is mapped
// is still the file read).
#include "dxf_fixtures.h"
#include "formats/dxf/drawing_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

using namespace dxf_fixtures;
namespace fs = std::filesystem;

#if defined(__linux__)
constexpr bool maps_files = true;
#else
constexpr bool maps_files = false;
#endif

// A folder of its own for each test, removed afterwards.
class drawing_text_files : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("drawing_text_test_" + std::to_string(std::random_device{}()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string at(const std::string &name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

std::string file_text(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// What a read gives, as text, and the drawing written back with a curve joined from its first object.
std::string outcome(dxf_part d)
{
    std::ostringstream out;
    out.precision(17);
    out << d.entities << " entities; handle " << d.drawing.next_handle << "; ends " << d.drawing.entities_end << " "
        << d.drawing.eof_begin << "\n";
    for (const standin::part_object &o : d.part.objects()) {
        out << o.tag << " " << standin::kind_name(o.kind) << " " << o.layer << " " << o.pieces.size();
        for (const point3 &p : o.points) out << " " << p[0] << "," << p[1] << "," << p[2];
        out << "\n";
    }
    if (!d.part.objects().empty()) {
        const standin::part_object first = d.part.objects().front();
        std::vector<point3> points(first.points.begin(), first.points.end());
        if (points.size() < 2) points.push_back(points.front());
        out << written_with_joined_curve(d, points, {first.tag});
    }
    return out.str();
}

std::string lines(int count, const std::string &eol)
{
    auto some = [](int from, int to) {
        std::string entities;
        for (int i = from; i < to; ++i)
            entities += "0 LINE\n5 " + std::to_string(200 + i) + "\n8 L" + std::to_string(i % 3) + "\n10 " +
                        std::to_string(i) + "\n20 0\n11 " + std::to_string(i + 1) + "\n21 0.5\n";
        return entities;
    };
    return pairs("0 SECTION\n2 HEADER\n9 $ACADVER\n1 AC1015\n9 $HANDSEED\n5 100\n0 ENDSEC\n0 SECTION\n2 BLOCKS\n"
                 "0 BLOCK\n2 B\n10 0\n20 0\n0 CIRCLE\n10 1\n20 1\n40 2\n0 ENDBLK\n0 ENDSEC\n0 SECTION\n2 ENTITIES\n" +
                     some(0, count) + "0 INSERT\n5 99\n2 B\n10 5\n20 5\n" + some(count, count + count / 3) +
                     "0 ENDSEC\n0 EOF\n",
                 eol);
}

// A path of the build machine as the test sees it: under wine, its root is drive Z.
fs::path build_path(const std::string &path)
{
#if defined(_WIN32)
    return fs::path("Z:" + path);
#else
    return fs::path(path);
#endif
}

TEST_F(drawing_text_files, a_drawing_mapped_reads_and_writes_as_its_text_in_memory)
{
    struct row {
        std::string name;
        std::string text;
    };
    std::vector<row> rows;
    for (const fs::directory_entry &entry : fs::directory_iterator(build_path(DXF_READ_BACK_DIR)))
        rows.push_back({entry.path().filename().string(), file_text(entry.path())});
    rows.push_back({"bracket.dxf", file_text(build_path(EXAMPLES_DIR) / "bracket.dxf")});
    // Many pages, read in chunks a few pages long; an INSERT among them, read in order.
    rows.push_back({"lines.dxf", lines(3000, "\n")});
    rows.push_back({"lines_crlf.dxf", lines(2000, "\r\n")});

    hostsim::dxf_limits chunked;
    chunked.threads = 4;
    chunked.chunk_bytes = 5000;
    chunked.chunked_section = 0;
    for (const row &r : rows) {
        for (const hostsim::dxf_limits &limits : {hostsim::dxf_limits{}, chunked}) {
            SCOPED_TRACE(r.name + (limits.threads == 4 ? ", in chunks" : ""));
            write_text(dir_ / r.name, r.text);
            std::string error;
            std::optional<dxf_part> in_memory = hostsim::parse_dxf(at(r.name), r.text, 0.001, &error, limits);
            ASSERT_TRUE(in_memory) << error;
            std::optional<dxf_part> mapped = hostsim::load_dxf(at(r.name), 0.001, &error, limits);
            ASSERT_TRUE(mapped) << error;
            EXPECT_FALSE(in_memory->drawing.text.mapped());
            EXPECT_EQ(mapped->drawing.text.mapped(), maps_files);
            const hostsim::drawing_text text = mapped->drawing.text;  // shares the mapping
            EXPECT_EQ(outcome(std::move(*mapped)), outcome(std::move(*in_memory)));
            // Every page let go is read again as it was.
            EXPECT_TRUE(text.view() == r.text);
            EXPECT_TRUE(text.unchanged());
        }
    }
}

#if !defined(_WIN32)
TEST_F(drawing_text_files, a_file_that_is_not_regular_is_read_into_memory)
{
    const std::string text = lines(10, "\n");
    ASSERT_EQ(mkfifo(at("drawing.dxf").c_str(), 0644), 0);
    std::thread writer([&] {
        int fd = open(at("drawing.dxf").c_str(), O_WRONLY);
        if (fd < 0) return;
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    });
    hostsim::drawing_text read;
    std::string error;
    EXPECT_TRUE(hostsim::drawing_text::load(at("drawing.dxf"), hostsim::max_dxf_file_bytes, &read, &error)) << error;
    writer.join();
    EXPECT_FALSE(read.mapped());
    EXPECT_TRUE(read.view() == text);
    EXPECT_TRUE(read.unchanged());

    // As are an empty file and one refused, with read_text_file's errors.
    write_text(dir_ / "empty.dxf", "");
    EXPECT_TRUE(hostsim::drawing_text::load(at("empty.dxf"), 100, &read, &error)) << error;
    EXPECT_FALSE(read.mapped());
    EXPECT_TRUE(read.view().empty());
    write_text(dir_ / "large.dxf", text);
    EXPECT_FALSE(hostsim::drawing_text::load(at("large.dxf"), 100, &read, &error));
    EXPECT_EQ(error, at("large.dxf") + ": too large (" + std::to_string(text.size()) + " bytes; at most 100)");
    EXPECT_FALSE(hostsim::drawing_text::load(at("absent.dxf"), 100, &read, &error));
    EXPECT_EQ(error, at("absent.dxf") + ": cannot be read: No such file or directory");
    EXPECT_FALSE(hostsim::drawing_text::load(dir_.string(), 100, &read, &error));
    EXPECT_EQ(error, dir_.string() + ": cannot be read: it is a folder");
}
#endif

TEST_F(drawing_text_files, a_mapped_file_changed_in_place_is_told_and_one_replaced_is_not)
{
    const std::string first = lines(10, "\n"), second = lines(12, "\n");
    write_text(dir_ / "drawing.dxf", first);
    hostsim::drawing_text read;
    std::string error;
    ASSERT_TRUE(hostsim::drawing_text::load(at("drawing.dxf"), hostsim::max_dxf_file_bytes, &read, &error)) << error;
    EXPECT_TRUE(read.unchanged());

    // Another file renamed over it leaves the one mapped as it was.
    write_text(dir_ / "other.dxf", second);
    fs::rename(dir_ / "other.dxf", dir_ / "drawing.dxf");
    EXPECT_TRUE(read.unchanged());
    read.release(0, read.size());
    EXPECT_TRUE(read.view() == first);

    // That one changed where it is, shorter or longer.
    ASSERT_TRUE(hostsim::drawing_text::load(at("drawing.dxf"), hostsim::max_dxf_file_bytes, &read, &error)) << error;
    write_text(dir_ / "drawing.dxf", first);
    EXPECT_EQ(read.unchanged(), !maps_files);
    ASSERT_TRUE(hostsim::drawing_text::load(at("drawing.dxf"), hostsim::max_dxf_file_bytes, &read, &error)) << error;
    std::ofstream(dir_ / "drawing.dxf", std::ios::binary | std::ios::app) << "999\nmore\n";
    EXPECT_EQ(read.unchanged(), !maps_files);

    EXPECT_TRUE(hostsim::drawing_text(first).unchanged());
}

}  // namespace

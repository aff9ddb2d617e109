// The report over a whole record: the working directory's files and the
// per-user folder's, daily files and fallback files, cut lines among them.
// Each run comes out once, with the verdict the run itself decided,
// wherever its lines went.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "support/scratch_dir.h"
#include "tools/report/report_run.h"

namespace {

std::string Read(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

std::string Answer(const std::string& data) {
    return "server> " +
           KonvertOneToOne(std::string{kSTX} + "B001TERM0001261218090507" + "0000" +
                           HexField(static_cast<std::uint32_t>(data.size())) + HexField(Crc16(data)) + data + kETX);
}
std::string Request(const std::string& fields) {
    const std::string data = Dekonvert(fields);
    return "client> <STX>B001        2612180905070000" + HexField(static_cast<std::uint32_t>(data.size())) +
           HexField(Crc16(data)) + fields + "<ETX>";
}
const std::string kConfirm = "client> <STX>B001TERM000126121809050700000000A5A5<ETX>";

struct Record {
    ScratchDir root{"report-record"};
    std::filesystem::path work = root / "work";
    std::filesystem::path user = root / "user";
    Record() {
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(user);
    }
    // "kind amount code outcome" of each row, and the exit status.
    std::pair<int, std::vector<std::string>> Report() const {
        ReportOptions options;
        options.format = ReportFormat::Csv;
        options.inputs = {work.string()};
        options.userFolderPath = user.string();
        options.timeout = 20;
        ScratchDir streams("report-streams");
        std::FILE* out = streams.NewStream();
        std::FILE* err = streams.NewStream();
        const int status = RunReport(options, out, err);
        Read(err);
        std::vector<std::string> rows;
        const std::string text = Read(out);
        std::size_t at = text.find("\r\n"); // past the header
        for (std::size_t next; at != std::string::npos && (next = text.find("\r\n", at + 2)) != std::string::npos;
             at = next) {
            std::vector<std::string> cells(1);
            for (char c : text.substr(at + 2, next - at - 2)) {
                if (c == ',')
                    cells.emplace_back();
                else
                    cells.back() += c;
            }
            if (cells.size() > 9) rows.push_back(cells[2] + " " + cells[3] + " " + cells[7] + " " + cells[9]);
        }
        return {status, rows};
    }
};

} // namespace

// A daily file in each place, and a fallback file in the per-user folder
// that ends in a cut line: the line held back from the fallback file is read
// after that file is closed.
TEST(WholeRecord, FallbackEndingInACutLineBesideTwoDailyFiles) {
    Record r;
    const std::string run = "run> pid 2 started 20261218090500000 args 1: \"15\"";
    r.root.Write("work/Komunikace20261218.log", "9:05:00 " + run + "\r\n9:05:00 " + Request("<FS>B1500<FS>T00") +
                                                    "\r\n9:05:01 " + Answer("\x1cR051") + "\r\n");
    r.root.Write("user/Komunikace20261218.log", "9:05:00 " + run + "\r\n9:05:01 " + Answer("\x1cR052") + "\r\n");
    r.root.Write("user/Komunikace20261218090502000.log", run + "\r\nresult> failure (0, 1) exit 1, deliv");
    const auto [status, rows] = r.Report();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "payment 15.00 51 not-read-back");
    EXPECT_EQ(status, kExitSomethingInDoubt);
}

// A sale that writes its record reads it on one thread and hands every
// author to two workers beside it, one writing the new content and one
// telling the listener: every author reaches both once, in the record's
// order, and the failure that ends the sale is the one of the first author
// that met one, as a single loop reading, writing and telling would stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/pending_error.h"
#include "numbers/money.h"
#include "numbers/number_forms.h"
#include "sales/sale.h"

namespace {

// Enough authors for several batches; every block has the same size (names
// of one width, forms of 23 characters).
constexpr int ManyAuthors = 20000;
constexpr int Pieces = 7;

std::string Name(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "A%05d", i);
  return text;
}

// A record whose shares come in runs of three and whose balances all
// differ; the author refused (when not -1) has a balance word no number
// reading takes.
std::string RecordText(int authors, int refused = -1) {
  const char* const shares[] = {" 5.00000000000000E+0001", " 3.33333333333333E+0001", " 1.25000000000000E-0001"};
  std::string text = "Velky\r\n120\r\n3\r\n";
  for (int i = 0; i < authors; ++i)
    text += "\r\n" + Name(i) + "\r\n" + shares[i / 3 % 3] + "\r\n" +
            (i == refused ? std::string("x1") : ExponentForm(static_cast<long double>(i) / 8)) + "\r\n";
  return text;
}

struct Told {
  std::string name;
  Real6 share;
  std::vector<Real6> balances;
};

// What the listener is told; it fails at the author failAt (when not -1).
class Listener : public SaleListener {
 public:
  explicit Listener(int failAt = -1) : failAt_(failAt) {}
  std::vector<Told> told;
  Failure Header(const SaleHeader&) override { return {}; }
  Failure Author(std::string_view name, const Real6& share, std::span<const Real6> balances) override {
    told.push_back({std::string(name), share, {balances.begin(), balances.end()}});
    if (static_cast<int>(told.size()) - 1 == failAt_) return {8, "listener", "author " + std::to_string(failAt_)};
    return {};
  }

 private:
  int failAt_;
};

class SaleFanout : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tvk_sale_fanout_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string Record(const std::string& text) {
    const std::string path = (dir / "R").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The sale of the record at path into the file out (none: a preview).
  static Failure Sell(const std::string& path, const char* out, Listener& listener) {
    TextStream in, content;
    in.Bind(path);
    in.OpenRead();
    if (out != nullptr) {
      content.Bind(out);
      content.Create();
    }
    Failure f = MakeSale(in, out != nullptr ? &content : nullptr, Pieces, listener);
    if (out != nullptr && !f) content.Close();
    EXPECT_FALSE(ErrorPending());
    return f;
  }
};

TEST_F(SaleFanout, EveryAuthorIsWrittenAndToldOnceInOrder) {
  for (const int authors : {1, 10, ManyAuthors}) {
    SCOPED_TRACE(authors);
    const std::string path = Record(RecordText(authors));
    Listener preview, sale;
    ASSERT_FALSE(Sell(path, nullptr, preview));
    const std::string out = (dir / "T").string();
    ASSERT_FALSE(Sell(path, out.c_str(), sale));

    ASSERT_EQ(sale.told.size(), static_cast<size_t>(authors));
    ASSERT_EQ(preview.told.size(), sale.told.size());
    std::string expected = "Velky\r\n120\r\n10\r\n";
    for (size_t i = 0; i < sale.told.size(); ++i) {
      const Told& p = preview.told[i];
      const Told& s = sale.told[i];
      ASSERT_EQ(s.name, Name(static_cast<int>(i)));
      ASSERT_EQ(s.name, p.name);
      ASSERT_EQ(s.share, p.share) << i;
      ASSERT_EQ(s.balances, p.balances) << i;
      ASSERT_EQ(s.balances[1], TryToReal6(SaleBalance(s.share, SaleNet(Pieces, 120), s.balances[0]))) << i;
      expected += "\r\n" + s.name + "\r\n" + ExponentForm(s.share) + "\r\n" + ExponentForm(s.balances[1]) + "\r\n";
    }
    std::ifstream f(out, std::ios::binary);
    std::stringstream written;
    written << f.rdbuf();
    EXPECT_EQ(written.str(), expected);
  }
}

// The failures of the reading, the writer and the listener, alone and
// together, within one batch and across several: the one of the author a
// single loop would have stopped at wins. The listener is told of every
// author before it in the record's order; of later ones only when the
// writer's failure wins (the lines told of authors after it are dropped
// with the change that failed).
TEST_F(SaleFanout, TheFailureIsThatOfTheFirstAuthorToFail) {
  // Every block written is 2 + 8 + 25 + 25 bytes after 16 of the header;
  // the write that fills the 64 KiB buffer meets the full device.
  constexpr int FullAt = (65536 - 16 + 59) / 60 - 1;
  struct Case {
    const char* what;
    int authors;
    int refused;  // the author whose balance word is refused, or -1
    int failAt;   // the author the listener fails at, or -1
    bool full;    // the new content goes to a full device
    int code;     // of the failure
    int told;     // the authors the listener was told of (at least, when the device is full)
  };
  const Case cases[] = {
      {"a word refused late", ManyAuthors, 15000, -1, false, 106, 15000},
      {"a word refused in a record of one batch", 50, 30, -1, false, 106, 30},
      {"the listener fails late", ManyAuthors, -1, 12000, false, 8, 12001},
      {"the device full", ManyAuthors, -1, -1, true, 101, FullAt},
      {"the device full before a word refused", ManyAuthors, 15000, -1, true, 101, FullAt},
      {"the listener fails before the device is full", ManyAuthors, -1, 500, true, 8, 501},
      {"the listener fails at the author the device is full at", ManyAuthors, -1, FullAt, true, 101, FullAt},
      {"the device full before the listener fails", ManyAuthors, -1, 5000, true, 101, FullAt},
      {"the listener fails before a word refused", ManyAuthors, 15000, 9000, false, 8, 9001},
      {"the listener fails before a word refused in one batch", 50, 30, 10, false, 8, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Record(RecordText(c.authors, c.refused));
    Listener listener(c.failAt);
    const std::string out = (dir / "T").string();
    const Failure f = Sell(path, c.full ? "/dev/full" : out.c_str(), listener);
    EXPECT_EQ(f.code, c.code);
    if (c.code == 101)
      EXPECT_GE(static_cast<int>(listener.told.size()), c.told);
    else
      EXPECT_EQ(static_cast<int>(listener.told.size()), c.told);
    if (c.code == 106) {
      // The refused word's line, and the word the stop names, as read on
      // the caller's thread.
      EXPECT_EQ(f.path, path);
      EXPECT_EQ(f.line, 4 + 4 * c.refused + 3);
      EXPECT_EQ(LastStreamFailure().word, "x1");
    } else if (c.code == 101) {
      EXPECT_EQ(f.path, "/dev/full");
    } else {
      EXPECT_EQ(f.item, "author " + std::to_string(c.failAt));
    }
    for (size_t i = 0; i < listener.told.size(); ++i) ASSERT_EQ(listener.told[i].name, Name(static_cast<int>(i)));
  }
}

}  // namespace

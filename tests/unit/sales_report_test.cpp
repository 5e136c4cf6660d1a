// A sales report read: the CSV table (quotes, separators, BOM, line ends),
// the pieces as reports write them, the column mapping and the profiles, the
// rows checked; and the sales of an import's rows made in one read of the
// record, each as the sale F4 makes of what the one before wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/pending_error.h"
#include "sales/csv_table.h"
#include "sales/sale.h"
#include "sales/sales_report.h"

namespace {

// One text and what ReadCsv must make of it. rows has one entry more than lines, since the header
// is in rows only.
struct CsvCase {
  const char* what;
  std::string text;
  char separator;
  std::vector<std::vector<std::string>> rows;  // header first
  std::vector<int> lines;                      // of the rows after the header
};

TEST(CsvTable, ReadsTheFormsSpreadsheetsWrite) {
  const CsvCase cases[] = {
      {"commas, LF", "record,pieces\nATLAS,2\n", ',', {{"record", "pieces"}, {"ATLAS", "2"}}, {2}},
      {"semicolons, BOM, CR LF, no last line end",
       "\xEF\xBB\xBFproduct;pieces\r\n\"Atlas; 2. vydani\";5\r\nHra;-1",
       ';',
       {{"product", "pieces"}, {"Atlas; 2. vydani", "5"}, {"Hra", "-1"}},
       {2, 3}},
      {"the separator the header holds more of", "a;b,c;d\r\n1;2,3;4\r\n", ';', {{"a", "b,c", "d"}, {"1", "2,3", "4"}}, {2}},
      {"quotes doubled, a line end in a field, the next row's line",
       "title,qty\n\"He said \"\"hi\"\"\",1\n\"two\nlines\",2\nlast,3\n",
       ',',
       {{"title", "qty"}, {"He said \"hi\"", "1"}, {"two\nlines", "2"}, {"last", "3"}},
       {2, 3, 5}},
      {"empty rows left out, empty fields kept", "a;b\r\n;;\r\n\r\nx;\r\n", ';', {{"a", "b"}, {"x", ""}}, {4}},
      {"a quote inside an unquoted field", "a,b\n5\" disk,1\n", ',', {{"a", "b"}, {"5\" disk", "1"}}, {2}},
  };
  for (const CsvCase& c : cases) {
    CsvTable t;
    ASSERT_FALSE(ReadCsv(c.text, t)) << c.what;
    EXPECT_EQ(t.separator, c.separator) << c.what;
    // The header goes in front so that one comparison covers it and the rows.
    std::vector<std::vector<std::string>> rows{t.header.fields};
    std::vector<int> lines;
    for (const CsvTableRow& r : t.rows) {
      rows.push_back(r.fields);
      lines.push_back(r.line);
    }
    EXPECT_EQ(rows, c.rows) << c.what;
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST(CsvTable, ErrorsNameTheirLine) {
  CsvTable t;
  auto e = ReadCsv("a,b\n1,2\n\"open,3\n4,5\n", t);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->line, 3);
  EXPECT_EQ(e->message, "a quoted field is never closed");
  // Text between a closing quote and the next separator is refused.
  e = ReadCsv("a,b\n\"x\"y,1\n", t);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->line, 2);
}

TEST(ReportPieces, WholeNumbersWithCzechThousands) {
  // A sign may lead, and a plain, no-break or narrow no-break space may part the thousands. Once
  // one space parts the digits, each group after the first has three and the first at most three,
  // so "1 00" and "1000 000" are refused. 2 147 483 648 is one more than an int32_t holds.
  const std::pair<const char*, std::optional<int32_t>> cases[] = {
      {"12", 12},
      {" 1 000 ", 1000},
      {"1\xC2\xA0" "000", 1000},
      {"12\xE2\x80\xAF" "500\xE2\x80\xAF" "000", 12500000},
      {"-2 500", -2500},
      {"+7", 7},
      {"-2147483648", INT32_MIN},
      {"2 147 483 648", std::nullopt},
      {"1 00", std::nullopt},
      {"1000 000", std::nullopt},
      {"1  000", std::nullopt},
      {"1,5", std::nullopt},
      {"1.0", std::nullopt},
      {"", std::nullopt},
      {"12 ks", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ReportPieces(text), want) << text;
}

TEST(ReportColumns, MappingAndProfiles) {
  ReportColumns c;
  // Spaces around a name are dropped, those inside it kept; a column not mentioned keeps its
  // default.
  EXPECT_FALSE(ApplyColumnMapping("pieces=Qty, product = Nazev knihy", c));
  EXPECT_EQ(c.pieces, "Qty");
  EXPECT_EQ(c.product, "Nazev knihy");
  EXPECT_EQ(c.record, "record");
  // A true result is an error: here an unknown key, then a key without "=", then an empty name.
  EXPECT_TRUE(ApplyColumnMapping("price=Cena", c));
  EXPECT_TRUE(ApplyColumnMapping("pieces", c));
  EXPECT_TRUE(ApplyColumnMapping("pieces=", c));
  const std::string profiles = "# e-shops\r\neshop  pieces=Mnozstvi,product=Nazev\r\n\r\nkosmas\tpieces=Ks\n";
  EXPECT_EQ(ProfileMapping(profiles, "eshop"), "pieces=Mnozstvi,product=Nazev");
  EXPECT_EQ(ProfileMapping(profiles, "kosmas"), "pieces=Ks");
  // A profile is found by its whole name, not by a beginning of it.
  EXPECT_EQ(ProfileMapping(profiles, "esh"), std::nullopt);
}

TEST(ReadReport, EveryBadRowNamedWithItsLine) {
  CsvTable t;
  ASSERT_FALSE(ReadCsv("Titul;Ks;Doklad\n Atlas ;1 000;F-1\nHra;dva;F-2\n;3;F-3\nHra;;F-4\nHra;-2;\n", t));
  ReportColumns c;
  // The mapping differs from the header in case on purpose: "titul" must find "Titul".
  ASSERT_FALSE(ApplyColumnMapping("product=titul,pieces=KS,ref=doklad", c));
  std::vector<ReportRow> rows;
  std::vector<ReportProblem> problems;
  ReadReport(t, c, rows, problems);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].product, "Atlas");
  EXPECT_EQ(rows[0].pieces, 1000);
  EXPECT_EQ(rows[0].ref, "F-1");
  EXPECT_EQ(rows[1].line, 6);
  EXPECT_EQ(rows[1].pieces, -2);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].line, 3);
  EXPECT_EQ(problems[0].message, "\"dva\" is not a whole number of pieces");
  EXPECT_EQ(problems[1].line, 4);
  EXPECT_EQ(problems[2].line, 5);

  // Emptied so that the counts below come from the second table alone.
  rows.clear(), problems.clear();
  ASSERT_FALSE(ReadCsv("Titul;Mnozstvi\nAtlas;1\n", t));
  ReadReport(t, ReportColumns{}, rows, problems);
  ASSERT_EQ(problems.size(), 2u);  // neither record nor product, no pieces
  EXPECT_EQ(problems[0].line, 1);
  EXPECT_TRUE(rows.empty());
}

// --- the sales of several rows ---------------------------------------------

class Balances : public SaleListener {
 public:
  // For each author, the balance before the sales, then the one after each count in turn.
  std::vector<std::vector<Real6>> authors;
  std::vector<Real6> sold;
  Failure Header(const SaleHeader& h) override {
    sold.assign(h.sold.begin(), h.sold.end());
    return {};
  }
  Failure Author(std::string_view, const Real6&, std::span<const Real6> b) override {
    authors.emplace_back(b.begin(), b.end());
    return {};
  }
};

// Makes one sale for each count in a single read of from, and returns the bytes written to to.
std::string Sold(const std::filesystem::path& from, const std::filesystem::path& to, std::vector<int32_t> counts,
                 Balances& seen) {
  TextStream in, out;
  in.Bind(from.string());
  in.OpenRead();
  out.Bind(to.string());
  out.Create();
  // EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value.
  EXPECT_FALSE(MakeSales(in, &out, counts, seen));
  // Closed before the file is read back, so that nothing is left in a buffer.
  out.Close();
  EXPECT_FALSE(ErrorPending());
  std::ifstream f(to, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(MakeSales, RowsOfOneRecordAreSalesOneAfterAnother) {
  const auto dir = std::filesystem::temp_directory_path() / ("tvk_sales_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "R", std::ios::binary)
        << "Atlas\r\n150\r\n7\r\n\r\nJedna\r\n 3.33329999999842E+0001\r\n 1.00000000000000E-0001\r\n\r\nDva\r\n"
           "12.5\r\n0\r\n";
  }
  // A listener for each run, because Balances adds authors and never clears them.
  Balances once, first, second;
  const std::string together = Sold(dir / "R", dir / "T", {3, 2}, once);
  // S1 holds the record after the sale of 3, and the sale of 2 starts from it, so this order
  // matters.
  Sold(dir / "R", dir / "S1", {3}, first);
  const std::string apart = Sold(dir / "S1", dir / "S2", {2}, second);
  EXPECT_EQ(together, apart);
  ASSERT_EQ(once.authors.size(), 2u);
  EXPECT_EQ(once.authors[0][1], first.authors[0][1]);
  // Index 2 is the balance after the second count; the separate sale of 2 has it at index 1.
  EXPECT_EQ(once.authors[0][2], second.authors[0][1]);
  // Not one sale of the sum: the balance is stored after each.
  Balances summed;
  Sold(dir / "R", dir / "U", {5}, summed);
  // The difference depends on the share and balance chosen for Jedna; other numbers could make
  // both ways agree.
  EXPECT_NE(summed.authors[0][1], once.authors[0][2]);
  // 7 sold before, then 3 and 2.
  EXPECT_EQ(once.sold.back().Value(), 12);
  std::filesystem::remove_all(dir);
}

}  // namespace

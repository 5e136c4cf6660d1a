// A document of plain parts for a person to read or to be sent: a heading,
// lines under it, tables with a title each, and a bar chart. It knows nothing
// of what the figures mean; the commands fill it, and it is written as text
// (by the commands, without the chart) or as a PDF (pdf/pdf_writer.h), so
// both show the same figures. All text is UTF-8.
#pragma once

#include <string>
#include <vector>

struct DocumentTable {
  std::string title;
  std::vector<std::string> headers;
  std::vector<bool> right;  // per column: aligned right (numbers)
  std::vector<std::vector<std::string>> rows;  // as many cells as headers
};

// Bars per label (a month), stacked, one colour per series: values above 0
// stack up from the axis, values below it down.
struct DocumentChart {
  std::string title;
  std::vector<std::string> labels;
  struct Series {
    std::string name;
    std::vector<double> values;  // one per label
  };
  std::vector<Series> series;
  bool Empty() const { return labels.empty() || series.empty(); }
};

struct Document {
  std::string heading;
  std::vector<std::string> lines;  // under the heading
  std::vector<DocumentTable> tables;
  DocumentChart chart;  // under the heading, when not empty
};

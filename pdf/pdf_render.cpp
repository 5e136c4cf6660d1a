// The PDF renderer of the module tvkplaty-pdf.so (pdf/pdf_module.h): the
// only code of the program that links cairo and pango.
#include "pdf/pdf_module.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double PageWidth = 842, PageHeight = 595;  // A4 landscape, in points
constexpr double Margin = 36;
constexpr double CellPad = 6;

// Cairo hands over the finished PDF piece by piece, and `closure` is the string given when the
// surface was made. That string has to live until the surface is finished.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One colour per series, distinct in print and on screen.
constexpr double Colours[][3] = {{0.12, 0.47, 0.71}, {1.00, 0.50, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16},
                                 {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.50, 0.50, 0.50},
                                 {0.74, 0.74, 0.13}, {0.09, 0.75, 0.81}};
constexpr size_t ColourCount = sizeof Colours / sizeof Colours[0];

// Lays the document out from top to bottom: `y_` is the top of the next free space, and Heading,
// Chart and Table each draw there and move it down past what they drew. Text and the measuring
// methods leave `y_` alone, so a caller can measure first, change the page if needed, and then
// draw. They all share one `layout_`, whose text, font and width Set replaces each time, so
// nothing may rely on what an earlier call left in it.
class Pages {
 public:
  // The layout and the four fonts belong to this object; `cr` is only borrowed and must stay alive
  // while anything is drawn.
  Pages(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
    regular_ = pango_font_description_from_string("DejaVu Sans 7.5");
    bold_ = pango_font_description_from_string("DejaVu Sans Bold 7.5");
    heading_ = pango_font_description_from_string("DejaVu Sans Bold 15");
    title_ = pango_font_description_from_string("DejaVu Sans Bold 10");
  }
  ~Pages() {
    pango_font_description_free(regular_);
    pango_font_description_free(bold_);
    pango_font_description_free(heading_);
    pango_font_description_free(title_);
    g_object_unref(layout_);
  }
  // A copy would free the same fonts and layout a second time.
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;

  void Heading(const Document& d) {
    y_ += Text(d.heading, heading_, Margin, y_) + 4;
    // The first line says what the document is; the others how to read it.
    for (size_t i = 0; i < d.lines.size(); ++i) y_ += Text(d.lines[i], i == 0 ? title_ : regular_, Margin, y_) + 2;
    y_ += 10;
  }

  void Table(const DocumentTable& t) {
    const size_t n = t.headers.size();
    // Without columns there is no last one, and `n - 1` below would wrap round.
    if (n == 0) return;
    // Each column as wide as its widest cell; the last one takes what is
    // left and wraps when the page is too narrow.
    std::vector<double> widths(n, 0);
    for (size_t c = 0; c < n; ++c) widths[c] = Width(t.headers[c], bold_);
    for (const auto& row : t.rows)
      for (size_t c = 0; c < n && c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c], regular_));
    double used = 0;
    // Every column but the last counts with its gap, so `used` is also how far the last column
    // starts from the left margin.
    for (size_t c = 0; c + 1 < n; ++c) used += widths[c] + CellPad;
    const double room = PageWidth - 2 * Margin;
    // The room is 842 - 72 = 770 points: with 600 used, a last column 300 wide is cut to 170 and
    // wraps. The floor of 60 also keeps the width from going negative, which Set would take as "do
    // not wrap".
    widths[n - 1] = std::max(60.0, std::min(widths[n - 1], room - used));

    const double titleHeight = Measure(t.title, title_, -1);
    // Asks for the title and about three rows together, so that a title is not left alone at the
    // foot of a page.
    NeedRoom(titleHeight + 3 * RowHeight(t.headers, widths, bold_));
    y_ += Text(t.title, title_, Margin, y_) + 3;
    HeaderRow(t, widths);
    bool shaded = false;
    for (const auto& row : t.rows) {
      const double h = RowHeight(row, widths, regular_);
      // The row's full height, wrapped lines included, is checked before any of it is drawn, so a
      // row is not split between pages. The headers are repeated on the new page.
      if (y_ + h > PageHeight - Margin) {
        NewPage();
        HeaderRow(t, widths);
      }
      if (shaded) {
        // The shading goes down before the row's text, since later painting covers earlier.
        cairo_set_source_rgb(cr_, 0.94, 0.95, 0.97);
        cairo_rectangle(cr_, Margin - 2, y_ - 1, used + widths[n - 1] + 4, h + 2);
        cairo_fill(cr_);
      }
      shaded = !shaded;
      Row(row, t.right, widths, regular_);
      y_ += h + 2;
    }
    y_ += 12;
  }

  void Chart(const DocumentChart& chart) {
    if (chart.Empty()) return;
    const double height = 150, legendHeight = 14 * std::ceil(static_cast<double>(chart.series.size()) / 4.0);
    NeedRoom(height + legendHeight + 44);
    y_ += Text(chart.title, title_, Margin, y_) + 6;
    const size_t months = chart.labels.size();
    // Gains and losses are summed apart, as they stack in opposite directions: 30, 20 and -10 in
    // one month give 50 up and 10 down.
    std::vector<double> up(months, 0), down(months, 0);
    for (const auto& s : chart.series)
      for (size_t m = 0; m < months && m < s.values.size(); ++m) (s.values[m] >= 0 ? up : down)[m] += s.values[m];
    // Both sums start from 0, so `top` is never below 0 nor `bottom` above it, and the zero line
    // always falls inside the plot.
    double top = *std::max_element(up.begin(), up.end()), bottom = *std::min_element(down.begin(), down.end());
    // With nothing but zeros the range would be 0, and so would the logarithm's argument and the
    // divisor of the scale.
    if (top <= 0 && bottom >= 0) top = 1;
    // Four steps of a round size (1, 2, 2.5 or 5 times a power of ten).
    const double rough = (top - bottom) / 4;
    // For 730 down to -120, `rough` is 212.5 and `power` 100; 100 and 200 are too small, so the
    // step is 250.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Stays in force when `rough` is above 5 powers: 0 to 2800 gives 700, so the step is 500 and
    // the axis has six steps up to 3000.
    double step = power * 5;
    for (double f : {1.0, 2.0, 2.5, 5.0})
      if (power * f >= rough) {
        step = power * f;
        break;
      }
    // Rounding outwards to whole steps keeps the bars inside the plot and puts zero on a grid
    // line: 730 and -120 become 750 and -250.
    top = std::ceil(top / step) * step;
    bottom = std::floor(bottom / step) * step;
    const int steps = static_cast<int>(std::lround((top - bottom) / step));
    const double axisWidth = 56;
    const double left = Margin + axisWidth, right = PageWidth - Margin;
    const double plotTop = y_, plotBottom = y_ + height;
    const double scale = (plotBottom - plotTop) / (top - bottom);
    const double zero = plotTop + top * scale;
    // The scale, labelled in the figures' own unit.
    cairo_set_line_width(cr_, 0.4);
    for (int i = 0; i <= steps; ++i) {
      const double v = bottom + step * i;
      // Page coordinates grow downwards, so a larger value gets a smaller y.
      const double yy = zero - v * scale;
      cairo_set_source_rgb(cr_, 0.8, 0.8, 0.8);
      cairo_move_to(cr_, left, yy);
      cairo_line_to(cr_, right, yy);
      cairo_stroke(cr_);
      char label[64];
      std::snprintf(label, sizeof label, "%.0f", v);
      const double w = Width(label, regular_);
      Text(label, regular_, left - 6 - w, yy - 5);
    }
    const double slot = (right - left) / static_cast<double>(months);
    const double bar = std::max(1.0, slot * 0.7);
    // Labels thinned out so that they never overlap.
    double labelWidth = 0;
    for (const std::string& l : chart.labels) labelWidth = std::max(labelWidth, Width(l, regular_));
    // The plot is 714 points wide: 36 months give slots of about 19.8, and labels 30 wide need 34,
    // so every second one is drawn.
    const size_t every = std::max<size_t>(1, static_cast<size_t>(std::ceil((labelWidth + 4) / slot)));
    for (size_t m = 0; m < months; ++m) {
      const double x = left + slot * static_cast<double>(m) + (slot - bar) / 2;
      // The outer edges of the two stacks so far; each series starts where the previous one of its
      // sign ended.
      double above = zero, below = zero;
      for (size_t s = 0; s < chart.series.size(); ++s) {
        const double v = m < chart.series[s].values.size() ? chart.series[s].values[m] : 0;
        if (v == 0) continue;
        const double* c = Colours[s % ColourCount];
        cairo_set_source_rgb(cr_, c[0], c[1], c[2]);
        const double h = std::fabs(v) * scale;
        if (v > 0) {
          // A rectangle is given by its top edge, so an upward bar moves the edge first and a
          // downward one afterwards.
          above -= h;
          cairo_rectangle(cr_, x, above, bar, h);
        } else {
          cairo_rectangle(cr_, x, below, bar, h);
          below += h;
        }
        cairo_fill(cr_);
      }
      if (m % every == 0) {
        const double w = Width(chart.labels[m], regular_);
        Text(chart.labels[m], regular_, left + slot * static_cast<double>(m) + slot / 2 - w / 2, plotBottom + 3);
      }
    }
    // Drawn after the bars, which would otherwise cover it.
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_set_line_width(cr_, 0.8);
    cairo_move_to(cr_, left, zero);
    cairo_line_to(cr_, right, zero);
    cairo_stroke(cr_);
    y_ = plotBottom + 18;
    // The legend: a box of each series' colour and its name.
    double x = left;
    for (size_t s = 0; s < chart.series.size(); ++s) {
      const double w = Width(chart.series[s].name, regular_) + 22;
      // An entry that would pass the right margin starts a new legend row.
      if (x + w > right) {
        x = left;
        y_ += 14;
      }
      const double* c = Colours[s % ColourCount];
      cairo_set_source_rgb(cr_, c[0], c[1], c[2]);
      cairo_rectangle(cr_, x, y_ + 1, 9, 9);
      cairo_fill(cr_);
      Text(chart.series[s].name, regular_, x + 13, y_);
      x += w + 10;
    }
    y_ += 20;
  }

 private:
  void NewPage() {
    cairo_show_page(cr_);
    y_ = Margin;
  }
  void NeedRoom(double h) {
    // At the top of a page nothing is gained by another one: a block too tall for any page would
    // only leave a blank page before it.
    if (y_ + h > PageHeight - Margin && y_ > Margin) NewPage();
  }

  void Set(const std::string& text, PangoFontDescription* font, double width) {
    pango_layout_set_font_description(layout_, font);
    // Pango counts in units of 1/PANGO_SCALE point, and -1 turns wrapping off.
    pango_layout_set_width(layout_, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
  }
  double Width(const std::string& text, PangoFontDescription* font) {
    Set(text, font, -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return static_cast<double>(w) / PANGO_SCALE;
  }
  double Measure(const std::string& text, PangoFontDescription* font, double width) {
    Set(text, font, width);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }
  // Draws the text with its top left at (x, y); gives its height.
  double Text(const std::string& text, PangoFontDescription* font, double x, double y, double width = -1) {
    Set(text, font, width);
    // Sets black each time, because shading, bars and grid lines leave their own colour in the
    // context.
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }

  double RowHeight(const std::vector<std::string>& row, const std::vector<double>& widths,
                   PangoFontDescription* font) {
    double h = 0;
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
      h = std::max(h, Measure(row[c], font, c + 1 == widths.size() ? widths[c] : -1));
    return h;
  }

  void Row(const std::vector<std::string>& row, const std::vector<bool>& right, const std::vector<double>& widths,
           PangoFontDescription* font) {
    double x = Margin;
    for (size_t c = 0; c < widths.size(); ++c) {
      // A row shorter than the headers gets empty cells; the reference keeps the temporary string
      // alive for the whole pass.
      const std::string& cell = c < row.size() ? row[c] : std::string();
      const bool last = c + 1 == widths.size();
      double at = x;
      if (c < right.size() && right[c]) at = x + widths[c] - Width(cell, font);
      Text(cell, font, at, y_, last ? widths[c] : -1);
      x += widths[c] + CellPad;
    }
  }

  void HeaderRow(const DocumentTable& t, const std::vector<double>& widths) {
    const double h = RowHeight(t.headers, widths, bold_);
    Row(t.headers, t.right, widths, bold_);
    y_ += h + 1;
    // Starts one gap below zero because the last column has none after it: widths 100 and 50 give
    // -6 + 106 + 56 = 156.
    double total = -CellPad;
    for (double w : widths) total += w + CellPad;
    cairo_set_source_rgb(cr_, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr_, 0.6);
    cairo_move_to(cr_, Margin, y_);
    cairo_line_to(cr_, Margin + total, y_);
    cairo_stroke(cr_);
    y_ += 3;
  }

  cairo_t* cr_;
  PangoLayout* layout_;
  PangoFontDescription *regular_, *bold_, *heading_, *title_;
  double y_ = Margin;
};

}  // namespace

bool tvkplaty_pdf_render_1(const Document& document, std::string& bytes, std::string& why) {
  bytes.clear();
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &bytes, PageWidth, PageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, document.heading.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "tvkplaty");
  cairo_t* cr = cairo_create(surface);
  {
    // The inner block releases the layout and fonts before the context they were made for is
    // destroyed.
    Pages pages(cr);
    pages.Heading(document);
    pages.Chart(document.chart);
    for (const DocumentTable& t : document.tables) pages.Table(t);
  }
  // NewPage emits a page only when the next one begins, so the last page is emitted here.
  cairo_show_page(cr);
  // Cairo keeps the first error in the context and ignores later drawing, so one check here covers
  // every call above; it must be read before the context is destroyed.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF through Append, so `bytes` is complete only after
  // this, and a failure in it shows in the surface's status.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    why = std::string("the PDF could not be made: ") + cairo_status_to_string(status);
    // On failure the caller gets no half-written PDF, only the reason.
    bytes.clear();
    return false;
  }
  return true;
}

// A document (pdf/document.h) as a PDF file's bytes: A4 landscape pages, the
// text in DejaVu Sans laid out by pango (selectable, found by a PDF's text
// tools), the chart under the heading as stacked bars with a legend, and a
// table's header row repeated on every page it runs on. The renderer is the
// module tvkplaty-pdf.so, loaded the first time (pdf/pdf_module.h).
#pragma once

#include <string>

#include "pdf/document.h"

// The PDF's bytes; false, with the reason in words, when the module could
// not be loaded or cairo failed.
bool WritePdf(const Document& document, std::string& bytes, std::string& why);

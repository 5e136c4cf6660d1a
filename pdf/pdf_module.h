// The one entry point of the PDF renderer, built as the module
// tvkplaty-pdf.so that WritePdf (pdf/pdf_writer.h) loads the first time a
// PDF is written: the module links cairo and pango, the program does not, so
// no other run loads them. The module is always built with the program, so
// both sides share the Document and std::string of one build; the entry
// point's name carries a number, made anew when its form changes, so that a
// module of another form is refused by name instead of called.
#pragma once

#include <string>

#include "pdf/document.h"

#define TVK_PDF_ENTRY_POINT "tvkplaty_pdf_render_1"

// The PDF's bytes; false, with the reason in words, when cairo failed.
extern "C" __attribute__((visibility("default"))) bool tvkplaty_pdf_render_1(const Document& document,
                                                                             std::string& bytes, std::string& why);
using PdfRenderEntry = decltype(&tvkplaty_pdf_render_1);

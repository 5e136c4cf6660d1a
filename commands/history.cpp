// tvkplaty history [RECORD...] [--from DATE] [--to DATE] [--author NAME] [--csv]: the
// journal's events, oldest first.
//
//   WHEN                 EVENT        PIECES          AMOUNT  RECORD / AUTHOR
//   2026-12-23 14:05:09  sale            125         5297.07  DISKY/ATLAS
//                                                    4062.50    Jan Novak
//                                                    1234.57    Eva Mala
//   2026-12-24 09:07:03  payout                      5186.00  DISKY/ATLAS
//                                                    4012.00    Jan Novak
//                                                    1174.00    Eva Mala
//
// A sale's amounts are what it credited (each author's new balance less the
// old, rounded to the haler; the event's line their sum); a payout's are what
// it paid. The columns have fixed widths and the names come last, so that the
// table streams: a journal of any length is listed in constant memory.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/author_reading.h"
#include "commands/command.h"
#include "commands/edit_events.h"
#include "commands/haler.h"
#include "commands/history_summary.h"
#include "commands/history_writer.h"
#include "commands/journal_events.h"
#include "commands/journal_names.h"
#include "commands/output.h"
#include "commands/record_edit.h"
#include "commands/record_files.h"
#include "files/file_calls.h"
#include "journal/journal_entry.h"
#include "journal/recovery.h"
#include "records/record_layout.h"

const char* const HistorySummary = "list the journal's sales, payouts, edits and new records";

const char* const HistoryHelp =
    "Usage: tvkplaty history [RECORD...] [--from DATE] [--to DATE] [--author NAME] [--csv [--bom]]\n"
    "\n"
    "Lists the events of the journal (DISKY/.tvkplaty/journal), oldest first:\n"
    "records created, sales, payouts, edits (tvkplaty set-price and the other\n"
    "edit commands) and the recovery of an interrupted operation, of every\n"
    "record or of the RECORDs named (NAME or DISKY/NAME). An import is one\n"
    "event with its rows below it (each row's record, report line, ref and date\n"
    "and its authors' credits; with RECORDs only their rows), an undo of an\n"
    "import one event with the records it gave back.\n"
    "For a sale it shows the pieces and what each author was credited, for a\n"
    "payout what each author was paid; the event's own line has their sum.\n"
    "DATE is YYYY-MM-DD or D.M.YYYY, local time; --to includes its day. With\n"
    "--author, only the events of the author NAME finds, with that author's\n"
    "lines: without regard to the case of letters and to their marks, a name\n"
    "as it is written first (a name that matches two authors, or none, is\n"
    "refused with the authors meant or nearest).\n"
    "\n"
    "With --csv, the same as CSV (RFC 4180, UTF-8), one row per author, after\n"
    "the header line\n"
    "\n"
    "  time,record,event,pieces,paid,author,credit,payout,note\n"
    "\n"
    "time is YYYY-MM-DD HH:MM:SS local time; event is create, sale, payout,\n"
    "edit, recovery, import or undo (a row of each author of each row of it);\n"
    "pieces the pieces of a sale; paid the total of a payout in whole\n"
    "crowns; credit an author's credit from a sale (or the balance an edit\n"
    "moved) in crowns with 2 decimals; payout an author's payout in whole\n"
    "crowns; note the statement's archive name of a payout, what an edit\n"
    "changed, what a recovery did, or the import (its id, the report's line,\n"
    "ref and date) or the import an undo takes back.\n"
    "\n"
    "Changes no record. It keeps a summary of the journal beside it,\n"
    "DISKY/.tvkplaty/history.table (and history.csv), so that the next\n"
    "listing, of every event or of a RECORD or dates, reads only what was\n"
    "added since; it is made anew when the journal does not agree with it,\n"
    "and deleting it loses nothing.\n"
    "\n"
    "Exit status: 0 listed, 1 the journal could not be read, 2 a command line\n"
    "it cannot follow.\n"
    "\n"
    "Options:\n"
    "  --from DATE  events from this day on\n"
    "  --to DATE    events up to this day, included\n"
    "  --author NAME  only this author's events\n"
    "  --csv        write CSV\n"
    "  --bom        begin the CSV with the UTF-8 byte-order mark (for spreadsheets)\n"
    "  --damaged-ok list a damaged journal without what is damaged, and name it\n"
    "               (without it, history stops at the journal's first error)\n"
    "  -h, --help   show this help\n";

namespace {

const char* EventWord(JournalEvent::Kind kind) {
  switch (kind) {
    case JournalEvent::Kind::Create: return "create";
    case JournalEvent::Kind::Sale: return "sale";
    case JournalEvent::Kind::Payout: return "payout";
    case JournalEvent::Kind::Recovery: return "recovery";
    case JournalEvent::Kind::Edit: return "edit";
  }
  return "";
}

// What a recovery did, in words.
std::string RecoveryNote(const JournalEvent& e) {
  std::string note = e.settledKind.empty() ? "an operation" : EscapedText(e.settledKind);
  if (e.outcome == "finished")
    note += " finished";
  else if (e.outcome == "not-made")
    note += " not made";
  else if (e.outcome == "changed-by-hand")
    note += " left alone: the record was changed by hand";
  else
    note += " " + EscapedText(e.outcome);
  if (!e.statement.empty()) note += ", statement " + ShownFileName(e.statement);
  return note;
}

void Pad(std::string& line, size_t width) {
  if (line.size() < width) line.append(width - line.size(), ' ');
}

void RightAligned(std::string& line, const std::string& text, size_t width) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line += text;
}

// A part's listing is a little shorter than the part (a sale's lines in the
// journal are longer than in either form): room for it from the start,
// rather than its bytes copied as it grows.
constexpr size_t PartListingRoom = static_cast<size_t>(JournalParts{}.partBytes);

// Column widths of the table for a person.
constexpr size_t WhenWidth = 19, EventWidth = 8, PiecesWidth = 11, AmountWidth = 15;

// The listing, written to out and, when given, to the summary too.
class Listing {
 public:
  // With filtered, only the events shown go to out (the header always does).
  // With writer, what is listed is written out by it (which writes the
  // summary too) on its own thread.
  Listing(Output& out, bool csv, bool filtered, ListingSummary* summary, ListingWriter* writer = nullptr)
      : out_(&out), csv_(csv), filtered_(filtered), summarised_(summary != nullptr), summary_(summary),
        writer_(writer) {}
  // The listing of a part of the journal, kept whole until the listing of
  // the journal takes it (Take); summarised: that listing keeps a summary.
  // room: the bytes its listing likely takes, kept at once.
  Listing(bool csv, bool filtered, bool summarised, size_t room)
      : out_(nullptr), csv_(csv), filtered_(filtered), summarised_(summarised), summary_(nullptr) {
    text_.reserve(room);
  }

  void Header() {
    if (csv_) {
      row_.Field("time").Field("record").Field("event").Field("pieces").Field("paid");
      row_.Field("author").Field("credit").Field("payout").Field("note");
      text_ += row_.Take();
      if (filtered_) shown_ = text_;
    } else {
      std::string head = "WHEN";
      Pad(head, WhenWidth + 2);
      head += "EVENT";
      Pad(head, WhenWidth + 2 + EventWidth);
      RightAligned(head, "PIECES", PiecesWidth);
      RightAligned(head, "AMOUNT", AmountWidth + 1);
      head += "  RECORD / AUTHOR";
      text_ += head;
      text_ += '\n';
      if (filtered_) shown_ = text_;
    }
  }

  // The event listed; with shown false only into the summary (a filtered
  // listing keeps the summary of every event).
  void Event(const JournalEvent& event, bool shown = true) {
    // An import's rows (an undo's records) come one after another: gathered,
    // they are listed as one event when the next event comes.
    const bool grouped = !event.import.empty();
    if (!group_.empty() && (!grouped || event.id != group_.front().first.id)) Group();
    if (grouped) {
      if (shown || summarised_) group_.emplace_back(event, shown);
      return;
    }
    if (!shown && !summarised_) return;
    // The rows of the summary are picked by the record's name and the date
    // they show: a name that shows a space (a space or NUL byte) or a note
    // with a line break could be read back wrongly, so none is summarised.
    if (event.record.find_first_of(std::string_view("\0 ", 2)) != std::string::npos) unfit_ = true;
    // A record whose name begins with ' could not be told from a guarded one.
    if (csv_ && !event.record.empty() && event.record[0] == '\'') unfit_ = true;
    if (!csv_ && (event.statement.find('\n') != std::string::npos || event.outcome.find('\n') != std::string::npos ||
                  event.settledKind.find('\n') != std::string::npos))
      unfit_ = true;
    // An edit shows the authors whose balance it moved (remove-author --to).
    const bool edit = event.kind == JournalEvent::Kind::Edit;
    if (edit) {
      moved_ = event;
      moved_.authors.clear();
      for (const JournalEventAuthor& a : event.authors)
        if (!(a.before == a.after)) moved_.authors.push_back(a);
    }
    const JournalEvent& e = edit ? moved_ : event;
    const size_t mark = text_.size();
    credits_.clear();
    Haler total;
    if (e.kind == JournalEvent::Kind::Sale || edit) {
      for (const JournalEventAuthor& a : e.authors) {
        credits_.push_back(Haler::RoundedExtended(a.after.Value() - a.before.Value()));
        total += credits_.back();
      }
    }
    // The journal's texts as a person reads them: a statement's name as the
    // statements list shows it, every other text with its control characters
    // as escapes.
    scratch_.assign(e.date).append(" ").append(e.time);
    when_.clear();
    AppendShownText(when_, scratch_);
    pieces_.clear();
    AppendShownText(pieces_, e.pieces);
    paid_.clear();
    AppendShownText(paid_, e.paidTotal);
    note_.clear();
    if (e.kind == JournalEvent::Kind::Payout && !e.statement.empty()) note_ = "statement " + ShownFileName(e.statement);
    if (e.kind == JournalEvent::Kind::Recovery) note_ = RecoveryNote(e);
    if (edit) note_ = EditInWords(e);
    record_.clear();
    AppendUtf8FromCp437(record_, e.record);
    if (csv_)
      Csv(e);
    else
      Person(e, total);
    if (filtered_ && shown) shown_.append(text_, mark, std::string::npos);
    Drain();
  }

 private:
  // The rows go straight into text_, each cell appended where it stands.
  void Csv(const JournalEvent& e) {
    // The cells every row of the event begins with.
    row_.Field(when_).Field(record_).Field(EventWord(e.kind));
    row_.Field(e.kind == JournalEvent::Kind::Sale ? pieces_ : "");
    row_.Field(e.kind == JournalEvent::Kind::Payout ? paid_ : "");
    common_.clear();
    row_.AppendTo(common_);
    common_.resize(common_.size() - 2);  // without its CR LF
    if (e.authors.empty()) {
      text_ += common_;
      text_ += ",,,,";
      AppendCsvCell(text_, note_);
      text_ += "\r\n";
    }
    for (size_t i = 0; i < e.authors.size(); ++i) {
      const JournalEventAuthor& a = e.authors[i];
      text_ += common_;
      text_ += ',';
      name_.clear();
      AppendUtf8FromCp437(name_, a.name);
      AppendCsvCell(text_, name_);
      text_ += ',';
      if (e.kind == JournalEvent::Kind::Sale || e.kind == JournalEvent::Kind::Edit) AppendCsvCell(text_, credits_[i].Text());
      text_ += ',';
      if (e.kind == JournalEvent::Kind::Payout) AppendCsvCell(text_, std::to_string(a.paid));
      text_ += ',';
      AppendCsvCell(text_, note_);
      text_ += "\r\n";
    }
  }

  // The columns are padded in text_ itself, from where the line begins.
  void PadFrom(size_t lineStart, size_t width) {
    if (text_.size() < lineStart + width) text_.append(lineStart + width - text_.size(), ' ');
  }
  void RightAlignedIn(std::string_view text, size_t width) {
    if (text.size() < width) text_.append(width - text.size(), ' ');
    text_ += text;
  }

  void Person(const JournalEvent& e, const Haler& total) {
    const size_t lineStart = text_.size();
    text_ += when_;
    PadFrom(lineStart, WhenWidth + 2);
    text_ += EventWord(e.kind);
    PadFrom(lineStart, WhenWidth + 2 + EventWidth);
    RightAlignedIn(e.kind == JournalEvent::Kind::Sale ? std::string_view(pieces_) : std::string_view(), PiecesWidth);
    amount_.clear();
    if (e.kind == JournalEvent::Kind::Sale) amount_ = total.Text();
    if (e.kind == JournalEvent::Kind::Payout) amount_.append(paid_).append(".00");
    RightAlignedIn(amount_, AmountWidth + 1);
    text_ += "  DISKY/";
    text_ += record_;
    if (!note_.empty()) text_.append(" (").append(note_).append(")");
    text_ += '\n';
    for (size_t i = 0; i < e.authors.size(); ++i) {
      const JournalEventAuthor& a = e.authors[i];
      text_.append(WhenWidth + 2 + EventWidth + PiecesWidth, ' ');
      amount_.clear();
      if (e.kind == JournalEvent::Kind::Sale || e.kind == JournalEvent::Kind::Edit) amount_ = credits_[i].Text();
      if (e.kind == JournalEvent::Kind::Payout) amount_.append(std::to_string(a.paid)).append(".00");
      RightAlignedIn(amount_, AmountWidth + 1);
      text_ += "    ";
      AppendUtf8FromCp437(text_, a.name);
      text_ += '\n';
    }
  }

  // An import (or its undo) gathered: its own line, with the whole pieces
  // and credit, then each row (each record undone) with what it credited
  // and its authors' lines below it. In CSV, a row for each author of each.
  void Group() {
    const JournalEvent& first = group_.front().first;
    const bool undo = !first.undoes.empty();
    for (const auto& [e, shown] : group_) {
      if (e.record.find_first_of(std::string_view("\0 ", 2)) != std::string::npos) unfit_ = true;
      if (csv_ && !e.record.empty() && e.record[0] == '\'') unfit_ = true;
    }
    const std::string word = undo ? "undo" : "import";
    const std::string when = EscapedText(first.date + " " + first.time);
    const size_t mark = text_.size();
    bool anyShown = false;
    for (const auto& [e, shown] : group_) anyShown = anyShown || shown;
    if (csv_) {
      for (const auto& [e, shown] : group_) {
        const size_t at = text_.size();
        std::string note = undo ? "undoes import " + EscapedText(e.undoes)
                                : "import " + EscapedText(e.id) + ", " + ShownFileName(e.label) + " line " +
                                      std::to_string(e.row);
        if (!e.ref.empty()) note += ", ref " + EscapedText(e.ref);
        if (!e.rowDate.empty()) note += ", " + EscapedText(e.rowDate);
        record_.clear();
        AppendUtf8FromCp437(record_, e.record);
        for (const JournalEventAuthor& a : e.authors) {
          row_.Field(when).Field(record_).Field(word).Field(EscapedText(e.pieces)).Field("");
          name_.clear();
          AppendUtf8FromCp437(name_, a.name);
          row_.Field(name_).Field(Haler::RoundedExtended(a.after.Value() - a.before.Value()).Text()).Field("");
          row_.Field(note);
          text_ += row_.Take();
        }
        if (filtered_ && shown) shown_.append(text_, at, std::string::npos);
      }
    } else {
      int64_t pieces = 0;
      Haler total;
      for (const auto& [e, shown] : group_) {
        int64_t n = 0;
        if (ParseCount(e.pieces[0] == '-' ? e.pieces.substr(1) : e.pieces, n)) pieces += e.pieces[0] == '-' ? -n : n;
        for (const JournalEventAuthor& a : e.authors) total += Haler::RoundedExtended(a.after.Value() - a.before.Value());
      }
      std::string line = when;
      Pad(line, WhenWidth + 2);
      line += word;
      Pad(line, WhenWidth + 2 + EventWidth);
      RightAligned(line, std::to_string(pieces), PiecesWidth);
      RightAligned(line, total.Text(), AmountWidth + 1);
      line += "  " + ShownFileName(first.label);
      if (undo)
        line += " (undoes import " + EscapedText(first.undoes) + ")";
      else
        line += " (import " + EscapedText(first.id) + ", " + std::to_string(group_.size()) +
                (group_.size() == 1 ? " row)" : " rows)");
      text_ += line;
      text_ += '\n';
      if (filtered_ && anyShown) shown_.append(text_, mark, std::string::npos);
      for (const auto& [e, shown] : group_) {
        const size_t at = text_.size();
        credits_.clear();
        Haler sum;
        for (const JournalEventAuthor& a : e.authors) {
          credits_.push_back(Haler::RoundedExtended(a.after.Value() - a.before.Value()));
          sum += credits_.back();
        }
        line.assign(WhenWidth + 2 + EventWidth, ' ');
        RightAligned(line, EscapedText(e.pieces), PiecesWidth);
        RightAligned(line, sum.Text(), AmountWidth + 1);
        line += "    DISKY/";
        AppendUtf8FromCp437(line, e.record);
        std::string note;
        if (!undo) note = "line " + std::to_string(e.row);
        if (!e.ref.empty()) note += ", ref " + EscapedText(e.ref);
        if (!e.rowDate.empty()) note += ", " + EscapedText(e.rowDate);
        if (!note.empty()) line += " (" + note + ")";
        text_ += line;
        text_ += '\n';
        for (size_t i = 0; i < e.authors.size(); ++i) {
          line.assign(WhenWidth + 2 + EventWidth + PiecesWidth, ' ');
          RightAligned(line, credits_[i].Text(), AmountWidth + 1);
          line += "      ";
          AppendUtf8FromCp437(line, e.authors[i].name);
          text_ += line;
          text_ += '\n';
        }
        if (filtered_ && shown) shown_.append(text_, at, std::string::npos);
      }
    }
    group_.clear();
    Drain();
  }

  void Drain() {
    if (out_ == nullptr || text_.size() < (1 << 16)) return;
    Send();
  }

  void Send() { Send(*this); }
  // What listing holds, written out and summarised; listing is left empty.
  void Send(Listing& listing) {
    if (writer_ != nullptr) {
      if (listing.text_.empty()) return;
      writer_->Hand(std::move(listing.text_), std::move(listing.shown_), filtered_);
      listing.text_.clear();
      listing.shown_.clear();
      return;
    }
    out_->Write(filtered_ ? listing.shown_ : listing.text_);
    if (summary_ != nullptr) summary_->Add(listing.text_);
    listing.text_.clear();
    listing.shown_.clear();
  }

 public:
  void Finish() {
    if (!group_.empty()) Group();
    Send();
  }
  // A part's listing: where each of its entries' rows end (EndOfEntry); an
  // import's rows, which are all of one entry, listed first.
  void Mark() {
    if (!group_.empty()) Group();
    marks_.emplace_back(text_.size(), shown_.size());
  }
  // The rows of a part's entries first to end (as Mark counts them), after
  // what this listing holds: the part's whole listing at once, or a run of
  // it kept with the rest until it is written out.
  void Take(Listing& part, size_t first, size_t end) {
    unfit_ = unfit_ || part.unfit_;
    if (first == 0 && end == part.marks_.size()) {
      Send();
      Send(part);
      return;
    }
    const auto [textFrom, shownFrom] = first == 0 ? std::pair<size_t, size_t>() : part.marks_[first - 1];
    const auto [textTo, shownTo] = part.marks_[end - 1];
    text_.append(part.text_, textFrom, textTo - textFrom);
    shown_.append(part.shown_, shownFrom, shownTo - shownFrom);
    Drain();
  }
  // Whether an event listed cannot be summarised.
  bool Unfit() const { return unfit_; }

 private:
  Output* out_;  // none for a part's listing
  bool csv_, filtered_, summarised_;
  ListingSummary* summary_;
  ListingWriter* writer_ = nullptr;
  bool unfit_ = false;
  CsvRow row_;
  std::string text_, shown_, record_, name_, pieces_, paid_, when_, note_, amount_, common_, scratch_;
  std::vector<Haler> credits_;
  JournalEvent moved_;
  std::vector<std::pair<size_t, size_t>> marks_;  // a part's: the ends of its entries' rows
  std::vector<std::pair<JournalEvent, bool>> group_;  // an import's rows, each with whether it is shown
};

// A filtered listing from the summary: each row of its listing read back for
// the date and the record it shows and put to the same test as the journal's
// events. The header row always passes; an author's row of the table follows
// its event's row. Rows come in pieces of any size.
class SummaryRows {
 public:
  SummaryRows(Output& out, bool csv, std::string from, std::string to, const std::vector<std::string>& names)
      : out_(out), csv_(csv), from_(std::move(from)), to_(std::move(to)) {
    for (const std::string& name : names) names_.push_back(Utf8FromCp437(name));
  }

  void Add(std::string_view text) {
    // Rows shown one after the other are written out together.
    const char* run = text.data();
    size_t runSize = 0;
    auto flush = [&] {
      if (runSize > 0) out_.Write(std::string_view(run, runSize));
      runSize = 0;
    };
    while (!text.empty()) {
      const size_t end = text.find('\n');
      if (end == std::string_view::npos) {
        row_.append(text);
        break;
      }
      const std::string_view piece = text.substr(0, end + 1);
      text.remove_prefix(end + 1);
      // A line break inside a quoted CSV field does not end the row.
      if (csv_) quotes_ += std::count(piece.begin(), piece.end(), '"');
      if (csv_ && quotes_ % 2 != 0) {
        row_.append(piece);
        continue;
      }
      quotes_ = 0;
      if (row_.empty()) {
        if (Shown(piece)) {
          if (!head_.empty()) {
            // An import's own line goes before the first of its rows shown.
            flush();
            out_.Write(head_);
            head_.clear();
          }
          if (runSize == 0) run = piece.data();
          runSize += piece.size();
        } else {
          flush();
        }
      } else {
        flush();
        row_.append(piece);
        if (Shown(row_)) {
          out_.Write(head_);
          head_.clear();
          out_.Write(row_);
        }
        row_.clear();
      }
    }
    flush();
  }

 private:
  // Whether a whole row is shown.
  bool Shown(std::string_view row) {
    if (header_) {
      header_ = false;
      return true;
    }
    if (csv_) {
      shown_ = Shown(row.substr(0, std::min<size_t>(10, row.size())), CsvField(row, 1));
    } else if (row[0] != ' ') {
      head_.clear();
      group_ = IsGroupHead(row);
      date_.assign(row.substr(0, std::min<size_t>(10, row.size())));
      if (group_) {
        // Shown before the first of its rows shown, if any is.
        head_.assign(row);
        return shown_ = false;
      }
      shown_ = Shown(date_, TableRecord(row));
    } else if (group_ && IsGroupRow(row)) {
      shown_ = Shown(date_, GroupRowRecord(row));
    }
    return shown_;
  }

  // An import's (an undo's) own line, and one of its rows (a record undone):
  // pieces in the column an author's line leaves blank.
  static bool IsGroupHead(std::string_view row) {
    const std::string_view word = row.substr(std::min(row.size(), WhenWidth + 2), EventWidth);
    return word == "import  " || word == "undo    ";
  }
  static bool IsGroupRow(std::string_view row) {
    const std::string_view pieces = row.substr(std::min(row.size(), WhenWidth + 2 + EventWidth), PiecesWidth);
    return pieces.find_first_not_of(' ') != std::string_view::npos;
  }
  static std::string_view GroupRowRecord(std::string_view row) {
    constexpr std::string_view Mark = "    DISKY/";
    const size_t at = row.find(Mark, WhenWidth + 2 + EventWidth + PiecesWidth);
    if (at == std::string_view::npos) return {};
    std::string_view rest = row.substr(at + Mark.size());
    return rest.substr(0, rest.find_first_of(" \n"));
  }

  bool Shown(std::string_view date, std::string_view record) const {
    if (!from_.empty() && date < from_) return false;
    if (!to_.empty() && date > to_) return false;
    if (names_.empty()) return true;
    for (const std::string& name : names_)
      if (SameRecordName(name, record)) return true;
    return false;
  }

  // The record of an event's row of the table: after "  DISKY/", up to the
  // space before a note or the end of the line.
  static std::string_view TableRecord(std::string_view row) {
    constexpr std::string_view Mark = "  DISKY/";
    const size_t at = row.find(Mark, WhenWidth + 2 + EventWidth);
    if (at == std::string_view::npos) return {};
    std::string_view rest = row.substr(at + Mark.size());
    return rest.substr(0, rest.find_first_of(" \n"));
  }

  // Field n of a CSV row, unquoted.
  std::string_view CsvField(std::string_view row, size_t n) {
    size_t i = 0;
    for (size_t field = 0;; ++field) {
      field_.clear();
      if (i < row.size() && row[i] == '"') {
        for (++i; i < row.size(); ++i) {
          if (row[i] != '"') {
            field_.push_back(row[i]);
          } else if (i + 1 < row.size() && row[i + 1] == '"') {
            field_.push_back('"');
            ++i;
          } else {
            ++i;
            break;
          }
        }
      }
      while (i < row.size() && row[i] != ',' && row[i] != '\r' && row[i] != '\n') field_.push_back(row[i++]);
      if (field == n) {
        // The cell as it was before the guard (CsvGuarded) put ' in front.
        if (field_.size() > 1 && field_[0] == '\'' && CsvGuarded(std::string_view(field_).substr(1)) == field_)
          field_.erase(0, 1);
        return field_;
      }
      if (i >= row.size() || row[i] != ',') return {};
      ++i;
    }
  }

  Output& out_;
  bool csv_;
  std::string from_, to_;
  std::vector<std::string> names_;
  std::string row_, field_;
  std::string head_, date_;  // an import's line not shown yet; the date of the event's line
  int64_t quotes_ = 0;
  bool header_ = true, shown_ = false, group_ = false;
};

}  // namespace

namespace {

// A record named that is neither in DISKY/ nor in the journal (a record
// deleted since keeps its history): its name, or empty.
std::string UnknownRecord(const std::vector<std::string>& names) {
  std::vector<std::string> missing;
  for (const std::string& name : names)
    if (struct stat st; LstatPath(RecordPath(name), st)) missing.push_back(name);
  if (missing.empty()) return {};
  std::vector<bool> seen;
  const Failure unread = JournalNamesRecords(JournalPath, missing, [](std::string_view name, std::string_view named) {
    return SameRecordName(name, named) || SameRecordName(ShownFileName(name), ShownFileName(named));
  }, seen);
  if (unread) return {};  // the listing meets the journal's failure and names it
  for (size_t i = 0; i < missing.size(); ++i)
    if (!seen[i]) return missing[i];
  return {};
}

int History(CommandContext& context, const ParsedArguments& args, const DateRange& range,
            const std::vector<std::string>& names) {
  if (const std::string unknown = UnknownRecord(names); !unknown.empty()) {
    CommandFailure(context, "history", ShownRecordPath(unknown) + ": no such record, and the journal knows none");
    return 1;
  }
  const std::string from = range.from ? DateText(*range.from) : "";
  const std::string to = range.to ? DateText(*range.to) : "";
  const bool csv = args.Has("csv");
  if (args.Has("bom")) context.out.Write(Utf8ByteOrderMark);
  // The summary's listing (every row, or the rows a filter picks), then what
  // came since; a filtered listing keeps the summary too.
  const bool whole = from.empty() && to.empty() && names.empty();
  ListingSummary summary(csv);
  int64_t start = 0, startLine = 1;
  bool copied = false;
  if (summary.Load()) {
    start = summary.Covered();
    startLine = summary.CoveredLine();
    if (whole) {
      copied = summary.CopyTo(context.out);
    } else {
      SummaryRows rows(context.out, csv, from, to, names);
      copied = summary.ReadTo([&](std::string_view text) { rows.Add(text); });
    }
    if (!copied) start = 0, startLine = 1;
  }
  const bool writing = summary.BeginWriting();
  ListingWriter writer(context.out, writing ? &summary : nullptr);
  Listing listing(context.out, csv, !whole, writing ? &summary : nullptr, &writer);
  if (!copied) listing.Header();
  const std::function<bool(const JournalEvent&)> shownEvent = [&](const JournalEvent& e) {
    return (from.empty() || e.date >= from) && (to.empty() || e.date <= to) &&
           (names.empty() || ContainsRecord(names, e.record));
  };
  // The entries are checked, read and listed in parts on several threads,
  // each part's listing written out in the journal's order.
  struct Part : JournalPart {
    Part(bool csvForm, bool filtered, bool summarised, const std::function<bool(const JournalEvent&)>& shown)
        : listing(csvForm, filtered, summarised, PartListingRoom), isShown(shown) {}
    void Event(const JournalEvent& e) override { listing.Event(e, isShown(e)); }
    void EndOfEntry() override { listing.Mark(); }
    Listing listing;
    const std::function<bool(const JournalEvent&)>& isShown;
  };
  const JournalScan scan = ScanJournalInParts(
      [&] { return std::make_unique<Part>(csv, !whole, writing, shownEvent); },
      [&](JournalPart& part, size_t first, size_t end) { listing.Take(static_cast<Part&>(part).listing, first, end); },
      [&](const JournalProblem& problem) { CommandWarning(context, problem.text); }, JournalPath, start,
      startLine, args.Has("damaged-ok") ? Damage::ReadOn : Damage::Stop);
  listing.Finish();
  writer.Finish();
  // A summary only of a journal read without a problem: the warnings of a
  // damaged entry come again at every listing.
  if (writing && !scan.failed && scan.problems == 0 && !listing.Unfit())
    summary.Commit(scan.wholeEnd, scan.wholeEndLine);
  else
    summary.Abandon();
  if (scan.failed) {
    CommandFailure(context, "history", scan.failure);
    return 1;
  }
  return 0;
}

// history --author NAME: the events of the one author the name finds, each
// with that author's lines only, read from the journal itself (the summary
// holds every author's lines).
int AuthorHistory(CommandContext& context, const ParsedArguments& args, const DateRange& range,
                  const std::vector<std::string>& names) {
  const AuthorLookup lookup = LookUpAuthor(*args.Value("author"), names.empty() ? ListRecords().names : names,
                                           names.empty());
  if (!lookup.found) {
    CommandFailure(context, "history", lookup.message);
    return 1;
  }
  const std::string from = range.from ? DateText(*range.from) : "";
  const std::string to = range.to ? DateText(*range.to) : "";
  const bool csv = args.Has("csv");
  if (args.Has("bom")) context.out.Write(Utf8ByteOrderMark);
  Listing listing(context.out, csv, false, nullptr);
  listing.Header();
  JournalEvent mine;
  WholeEdits edits;  // an edit lists the author when it is one of its record's
  const JournalScan scan = ScanJournal(
      [&](const JournalEvent& given) {
        if (!names.empty() && !ContainsRecord(names, given.record)) return;
        const JournalEvent& e = edits.Whole(given);
        if ((!from.empty() && e.date < from) || (!to.empty() && e.date > to)) return;
        mine = e;
        std::erase_if(mine.authors, [&](const JournalEventAuthor& a) {
          return a.name != lookup.name &&
                 !(e.kind == JournalEvent::Kind::Edit && NameBeforeEdit(e, a.name) == lookup.name);
        });
        if (!mine.authors.empty()) listing.Event(mine);
      },
      [&](const JournalProblem& problem) { CommandWarning(context, problem.text); }, JournalPath, 0, 1,
      args.Has("damaged-ok") ? Damage::ReadOn : Damage::Stop);
  listing.Finish();
  if (scan.failed) {
    CommandFailure(context, "history", scan.failure);
    return 1;
  }
  return 0;
}

CommandStart StartHistory(CommandContext& context, const ParsedArguments& args) {
  DateRange range;
  if (UsageFault fault = DateRangeArgument(args, range)) return CommandStart::Misused(fault);
  if (UsageFault fault = ByteOrderMarkFault(args, args.Has("csv"))) return CommandStart::Misused(fault);
  std::vector<std::string> names;
  if (UsageFault fault = RecordArguments(args.operands, names)) return CommandStart::Misused(fault);
  if (args.Has("author"))
    return CommandStart::Work([&context, args, range, names] { return AuthorHistory(context, args, range, names); });
  return CommandStart::Work([&context, args, range, names] {
    return History(context, args, range, names);
  });
}

}  // namespace

const CommandEntry HistoryCommand{
    "history", HistorySummary, HistoryHelp,
    {{"from", true}, {"to", true}, {"csv"}, {"bom"}, {"author", true}, {"damaged-ok"}}, Needs::ReadsAndWarns,
    StartHistory};

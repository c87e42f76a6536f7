/*
 * Carries one report query from its first checks to committed output files. After begin() has
 * opened the outputs, the query goes through parse(), describe_define() and execute() on the
 * cursor in p->lda, rows come one at a time through fetch(), and run() picks the exit that suits
 * the first failed step. The INPUT is shared state: the frame lends it a member name, pointers
 * into its own vectors and a stage of output files, and the ways out take these back. Order
 * matters, since describe_define() sizes the per-column vectors that labels, layout and conditions
 * fill, and column_layout() measures the labels. Files become final when finish_ok() commits the
 * stage; a failed run discards it.
 */
#include "engines/skeleton.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engines/brkinfo.h"
#include "core/doctree.h"
#include "core/outstage.h"
#include "core/audit.h"
#include "core/codes.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/sqmsg.h"
#include "core/strlist.h"
#include "output/alert.h"
#include "output/csv.h"
#include "output/extfmt.h"
#include "output/html.h"
#include "output/sql_error.h"

int engine_error(INPUT* pinput, std::string_view id, const std::vector<MsgArg>& args) {
    return set_errmsg(pinput, sqformat(pinput, id, args) + "\n");
}

// Works from dbsize as describe_define() left it, which is the layout width and not the database's
// own size. A label of 6 characters over a dbsize of 10 with no prefix or suffix gives n = 10 + 0
// + 1 = 11, so 132 pixels; n = 40 still gives 480, while 41 gives 0.
int calc_column_width(INPUT*, std::span<const ColumnDesc> columns, std::span<const std::string> labels, int count,
                      std::span<int> widths, std::span<int> data_kinds, std::span<int> alignments,
                      std::span<const std::string> prefixes, std::span<const std::string> suffixes) {
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const bool number = columns[k].datatype == TYPE_NUMBER;
        data_kinds[k] = number ? 2 : 1;
        alignments[k] = number ? ALIGN_RIGHT : ALIGN_LEFT;
        const int longest = std::max(static_cast<int>(labels[k].size()), static_cast<int>(columns[k].dbsize));
        const int n = static_cast<int>(prefixes[k].size() + suffixes[k].size()) + longest + 1;
        widths[k] = n > MAX_FIXED_WIDTH_CHARS ? 0 : PIXELS_PER_CHAR * n;
    }
    return 0;
}

// Walks the levels left to right, adding up their column counts. With counts 2 and 1, column 2
// fails the range 0 to 2, then matches 2 to 3, giving level 2, first 2 and end 3. When nothing
// matches, first and end hold the last level walked, so a caller cannot tell from them that the
// column lies outside.
int get_blevel(int column, std::span<const int> level_counts, int levels, int& level, int& first, int& end) {
    int from = 0;
    for (int l = 0; l < levels && static_cast<std::size_t>(l) < level_counts.size(); ++l) {
        const int to = from + level_counts[static_cast<std::size_t>(l)];
        first = from;
        end = to;
        if (column >= from && column < to) {
            level = l + 1;
            return level;
        }
        from = to;
    }
    return level;
}

int check_substyle(INPUT* pinput) {
    const bool member = pinput->frame == 1 || pinput->compound == 1;
    // This precedes the tier test below: a frame or compound member goes on to the substyle test
    // whatever its ntiers was, while a standalone report with one tier leaves early and keeps its
    // repstyle.
    if (member) pinput->ntiers = 0;
    if (pinput->substyle.empty()) return 0;
    if (!member && pinput->ntiers == 1) return 0;
    const std::size_t bar = pinput->substyle.find('|');
    // The number after the first bar decides. atoi stops at the first character that is no digit,
    // so "a|5" and "a|5|x" both match while "a|50" does not.
    if (bar != std::string::npos && std::atoi(pinput->substyle.c_str() + bar + 1) == 5) {
        pinput->repstyle = STYLE_DRILL;
        return 1;
    }
    return 0;
}

QueryFrame::QueryFrame(INPUT* pinput, bool list_engine)
    : p(pinput),
      list(list_engine),
      indicators(MAX_REPORT_COLUMNS) {}

EngineFrame::EngineFrame(INPUT* pinput, int member_index, bool list_engine)
    : QueryFrame(pinput, list_engine),
      member(member_index),
      label_pointers(MAX_REPORT_COLUMNS),
      widths(MAX_REPORT_COLUMNS),
      level_counts(MAX_REPORT_COLUMNS) {}

// A successful run does not restore the name in finish_ok(), so in frame mode it is put back here.
// After a failed exit both calls have already run and do nothing more.
EngineFrame::~EngineFrame() {
    restore_name();
    release_published();
}

void EngineFrame::restore_name() {
    if (renamed_) {
        p->repname = saved_name;
        renamed_ = false;
    }
}

// Each pointer in the INPUT is cleared only when it still points at this frame's own data, so what
// another run has published stays. Without this the INPUT would keep addresses of vectors that die
// with the frame.
void EngineFrame::release_published() {
    if (published_formats_ != nullptr && p->ext_formats == published_formats_) {
        p->ext_formats = nullptr;
        p->ext_format_count = 0;
    }
    published_formats_ = nullptr;
    if (p->col_widths == widths.data()) p->col_widths = nullptr;
    if (p->col_labels == label_pointers.data()) p->col_labels = nullptr;
}

// The two checks come before the clock and the renaming, so their early returns have nothing to
// undo. From the renaming on, each failing path calls restore_name() itself, because the plain
// exit does not pass through close_outputs().
int EngineFrame::begin() {
    if (p->compound != 1 && p->repname.empty()) return engine_error(p, "SQ0371");
    if (validate_select(p, p->sql) < 0) return engine_error(p, "SQ0372");
    start = static_cast<long long>(std::clock());
    // Members of one frame set share a repname, so the member number keeps them apart: "sales"
    // with member 2 becomes "sales__2". It has to happen before output_base() is called and before
    // the stage is created, as both come after the name is final.
    if (p->frame == 1) {
        saved_name = p->repname;
        p->repname = saved_name + "__" + std::to_string(member);
        renamed_ = true;
    }
    base = output_base(p, report_kind(p));
    if (p->compound != 1) {
        // One run at a time writes an output; its files are staged until the run ends well.
        if (!output_folder_inside(p, base)) {
            restore_name();
            return set_errmsg(p, INVALID_DOCUMENT_PATH);
        }
        // A member of a presentation writes into the presentation's set, under its lock: a lock
        // of its own would give up the presentation's.
        const bool joined = p->stage && p->stage->enclosing();
        // The busy message names the output, not the frame member's name.
        if (!joined && take_output_lock(p, base, renamed_ ? saved_name : p->repname) != 0) {
            restore_name();
            return -1;
        }
        if (!joined) p->stage = std::make_unique<OutputStage>(p->repname);
    }
    pages = std::make_unique<PageSet>(p, base, member, saved_name);
    if (pages->open_first() != 0 || (p->compound != 1 && open_csvfile(p) != 0)) {
        // The page set goes first so that its files are closed before the stage holding them is
        // discarded.
        pages.reset();
        restore_name();
        drop_stage();
        return -1;
    }
    if (p->rowpages <= 0) p->rowpages = DEFAULT_ROWPAGES;
    if (p->labelsize <= 0) p->labelsize = DEFAULT_LABELSIZE;
    return 0;
}

int EngineFrame::read_formats() {
    // Number and date formats are gathered in one list, so it is emptied once here and not between
    // the two calls.
    formats.clear();
    if (!p->numfmt.empty() && get_number_format(p, p->numfmt, formats) != 0) return -1;
    if (!p->datefmt.empty() && get_date_format(p, p->datefmt, formats) != 0) return -1;
    return 0;
}

// rebuild_sql() has to come first, as the text is read from p->sql afterwards. Length -1 tells OCI
// the statement ends at its NUL, and the 0 asks for an immediate parse, so a bad statement fails
// here and not at the describe. No message is fetched here; that is left to the database exit.
int QueryFrame::parse() {
    rebuild_sql(p);
    Cda* cda = &p->lda->cda;
    if (oparse(cda, p->sql.c_str(), -1, 0, 2) != 0) return -1;
    // The guard only reads the first word; the database makes sure the statement cannot write.
    if (p->only_select && oreadonly(cda) != 0) return -1;
    return 0;
}

// Asks for position 1, 2, 3 and so on until the database says there is no such select item, which
// is the normal end of the loop. Each column keeps two sizes: dbsize, rewritten as the layout
// width, and room, the bytes the fetch may fill. They differ most for a negative scale.
int QueryFrame::describe_define() {
    Cda* cda = &p->lda->cda;
    // One pair for every column: the engines never read them.
    static uint16_t returned_length = 0;
    static uint16_t column_code = 0;
    desc.clear();
    values_.clear();
    room_.clear();
    previous_.clear();
    for (int pos = 1;; ++pos) {
        ColumnDesc d;
        // OCI reads this as the size of the name buffer and overwrites it with the real length, so
        // it must be set again for each column.
        d.name_length = COLUMN_NAME_ROOM;
        if (odescr(cda, pos, &d.dbsize, &d.datatype, d.name, &d.name_length, &d.display_size, &d.precision,
                   &d.scale, &d.null_ok) != 0) {
            if (cda->rc == OCI_VAR_NOT_IN_SELECT_LIST) break;
            get_errmsg(p);
            return -1;
        }
        // The test follows a successful describe, so a query of exactly 255 items passes: position
        // 256 then ends the loop above instead of reaching this line.
        if (pos > MAX_QUERY_ITEMS) return engine_error(p, "SQ1230", msg_args(MAX_QUERY_ITEMS));
        d.name[std::clamp(d.name_length, 0, COLUMN_NAME_ROOM)] = '\0';
        int width = d.dbsize + 1;
        // Room for the widest text a value of the column can take, beside the layout width.
        int room = 0;
        switch (d.datatype) {
            case TYPE_NUMBER:
                if (d.precision == 0) {
                    d.precision = EXPRESSION_PRECISION;
                    d.scale = EXPRESSION_SCALE;
                    width = EXPRESSION_BUFFER;
                } else if (d.scale > 0) {
                    width = d.precision + d.scale + 3;
                } else if (d.scale == 0) {
                    width = d.precision + 1;
                } else {
                    // A negative scale: the value has -scale more digits than the precision.
                    room = d.precision - d.scale + 2;
                    if (!list) d.scale = EXPRESSION_SCALE;
                    width = d.precision + 1;
                }
                break;
            case TYPE_LONG:
            case TYPE_LONG_RAW: width = p->long_data_size + 1; break;
            case TYPE_ROWID: width = ROWID_BUFFER; break;
            case TYPE_DATE: width = DATE_BUFFER; break;
            default: break;
        }
        room = std::max(room, width + 1);
        d.dbsize = width;
        const auto k = static_cast<std::size_t>(pos - 1);
        try {
            values_.push_back(std::make_unique<char[]>(static_cast<std::size_t>(room + FETCH_BUFFER_SLACK)));
        } catch (const std::bad_alloc&) {
            return engine_error(p, "SQ1205");
        }
        room_.push_back(room);
        desc.push_back(d);
        ncols = pos;
        // OCI keeps these addresses until the fetch. Growing values_ moves the owning pointers but
        // not the character arrays they own, and indicators has its full size from the
        // constructor, so the addresses stay valid. The string type has the database convert
        // numbers and dates, so every value arrives as NUL-terminated text.
        if (odefin(cda, pos, values_[k].get(), room, OCI_EXT_STRING, -1, &indicators[k], nullptr, -1, -1,
                   &returned_length, &column_code) != 0) {
            get_errmsg(p);
            return -1;
        }
    }
    previous_.resize(static_cast<std::size_t>(ncols));
    return 0;
}

// Must run before the labels, layout, conditions and CSV line are handled, since they index these
// vectors up to ncols.
int EngineFrame::describe_define() {
    if (QueryFrame::describe_define() != 0) return -1;
    // The texts of the columns are sized by the query, not for every possible column: 256 of
    // each were a good part of the memory a small request touched.
    const auto n = static_cast<std::size_t>(ncols);
    labels.assign(n, std::string());
    prefixes.assign(n, std::string());
    suffixes.assign(n, std::string());
    csv_values_.assign(n, std::string());
    data_kinds.assign(n, 0);
    alignments.assign(n, 0);
    precisions.assign(n, 0);
    scales.assign(n, 0);
    for (int i = 0; i < ncols; ++i) csv_values_[static_cast<std::size_t>(i)].reserve(static_cast<std::size_t>(room(i)));
    // Likewise the conditions: the records are large.
    conditions.resize(n);
    return 0;
}

// A given startcol must name exactly as many labels as the query has columns; one too few or too
// many fails the run. The pointers built at the end lead into the strings of labels, so changing
// or resizing labels afterwards would leave them dangling.
int EngineFrame::read_labels(bool names_when_empty) {
    if (names_when_empty && p->startcol.empty()) {
        for (int i = 0; i < ncols; ++i) labels[static_cast<std::size_t>(i)] = desc[static_cast<std::size_t>(i)].name;
    } else {
        const std::vector<std::string> items = setargs(p->startcol, MAX_REPORT_COLUMNS);
        if (static_cast<int>(items.size()) != ncols) return engine_error(p, "SQ0374");
        for (int i = 0; i < ncols; ++i) labels[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(i)];
    }
    // Columns beyond the query's have empty labels.
    static char no_label[1] = "";
    for (int i = 0; i < MAX_REPORT_COLUMNS; ++i)
        label_pointers[static_cast<std::size_t>(i)] = i < ncols ? labels[static_cast<std::size_t>(i)].data() : no_label;
    return 0;
}

int QueryFrame::execute() { return oexec(&p->lda->cda) == 0 ? 0 : -1; }

void EngineFrame::column_layout() {
    for (int i = 0; i < ncols; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (desc[k].datatype == TYPE_NUMBER) {
            precisions[k] = desc[k].precision;
            scales[k] = desc[k].scale;
        } else {
            precisions[k] = TEXT_PRECISION;
            scales[k] = TEXT_SCALE;
        }
    }
    // Prefixes and suffixes are read before calc_column_width() because their lengths count in the
    // width.
    get_prefix_suffix_info(p, prefixes, suffixes, std::string(), ncols);
    // One run's columns are published at a time: a second run would take them away when it ends.
    assert(p->ext_formats == nullptr || p->ext_formats == published_formats_);
    assert(p->col_widths == nullptr || p->col_widths == widths.data());
    assert(p->col_labels == nullptr || p->col_labels == label_pointers.data());
    // Records only when the definition formats columns: without, no column has a format.
    const bool formatted = !p->tbfmt.empty() || !p->thfmt.empty() || !p->tdfmt.empty();
    ext_formats.resize(formatted ? MAX_EXT_FORMATS : 0);
    init_extra_format(p, ext_formats, "");
    published_formats_ = p->ext_formats;
    // The kinds from EXT_TABLE to EXT_DATA index this array and format_specs_, so the order of the
    // three texts has to follow those constants.
    const std::string* specs[3] = {&p->tbfmt, &p->thfmt, &p->tdfmt};
    for (int kind = EXT_TABLE; kind <= EXT_DATA; ++kind) {
        if (specs[kind]->empty()) continue;
        format_specs_[kind] = *specs[kind];
        int count = 0;
        get_extra_format_args(kind, p, format_specs_[kind].data(), ext_formats, count);
    }
    p->col_widths = widths.data();
    p->col_labels = label_pointers.data();
    calc_column_width(p, desc, labels, ncols, widths, data_kinds, alignments, prefixes, suffixes);
}

// With types, data_kinds must already hold what column_layout() computed; before that its entries
// are all 0.
int EngineFrame::read_conditions(bool with_types) {
    const std::span<const int> types =
        with_types ? std::span<const int>(data_kinds.data(), static_cast<std::size_t>(ncols)) : std::span<const int>();
    return get_conditional_format_info(p, conditions, ncols, types) == 0 ? 0 : -1;
}

void EngineFrame::send_alerts() { alert_user(p, conditions, ncols); }

int EngineFrame::read_breaks() {
    if (get_break_info(p, level_counts, levels) != 0) return -1;
    // Keeps a bad level count from running past level_counts in the sum below. With counts 2 and 1
    // on two levels, break_columns becomes 3.
    levels = std::clamp(levels, 0, MAX_REPORT_COLUMNS - 1);
    break_columns = 0;
    for (int l = 0; l < levels; ++l) break_columns += level_counts[static_cast<std::size_t>(l)];
    return 0;
}

// Works on a copy of the descriptions because desc must keep its layout widths. keep_previous()
// bounds its copy by room, so the buffers are requested by room too: 10 instead of 6 for a
// NUMBER(5,-3).
int QueryFrame::alloc_previous() {
    // Same room as the fetch buffers: a kept value is a whole fetched value.
    std::vector<ColumnDesc> kept(desc.begin(), desc.begin() + ncols);
    for (int i = 0; i < ncols; ++i) kept[static_cast<std::size_t>(i)].dbsize = room_[static_cast<std::size_t>(i)];
    if (alloc_column_memory(p, ncols, previous_, kept) != 0) return engine_error(p, "SQ1205");
    return 0;
}

FetchResult QueryFrame::fetch() {
    Cda* cda = &p->lda->cda;
    // A truncated value still counts as a row, and its shortened text is used. Other errors divide
    // into the regular end and a failure.
    if (ofen(cda, 1) != 0 && cda->rc != OCI_TRUNCATED) return cda->rc == OCI_NO_DATA ? FetchResult::end : FetchResult::failed;
    // The row after the cap is dropped as if the result had ended.
    if (p->row_num > 0 && rows >= p->row_num) return FetchResult::end;
    // OCI flags a NULL by a negative indicator and need not touch the buffer, so without this the
    // previous row's text could show again.
    for (int i = 0; i < ncols; ++i)
        if (indicators[static_cast<std::size_t>(i)] < 0) values_[static_cast<std::size_t>(i)][0] = '\0';
    ++rows;
    return FetchResult::row;
}

int EngineFrame::write_csv() {
    csv_line_.clear();
    if (!p->csv_out || p->compound != 0) return 0;
    // The twin carries the values as the number and date formats show them, as plain CSV text.
    // A value without a format goes into the line as fetched, with no copy in between.
    const std::string_view delimiter = p->csvdelimiter;
    for (int i = 0; i < ncols; ++i) {
        const char* v = value(i);
        std::string_view text;
        int index = 0;
        // An empty value, which is also how fetch() hands over a NULL, bypasses the formats and
        // gives an empty field.
        if (v[0] != '\0') {
            if (formats.empty() || format_exist(i, formats, index) == 0) {
                text = v;
            } else {
                std::string& formatted = csv_values_[static_cast<std::size_t>(i)];
                csv_format(p, i, v, formats, formatted);
                text = formatted;
            }
        }
        csv_line_.add(i == 0 ? std::string_view() : delimiter, delimiter, text, p->double_quote_csv);
    }
    csv_line_.end();
    return write_csv_line(p, csv_line_.text());
}

void EngineFrame::out(std::string_view text) {
    put_text(pages->stream(), text);
    if (pages->copy() != nullptr) put_text(pages->copy(), text);
}

// The error flag of a stream stays set until cleared, so one look after a row also catches a write
// that failed earlier in it. errno may be 0 by then, and EIO stands in so that check_error() has
// an error to report.
int EngineFrame::check_writes() {
    std::FILE* s = pages->stream();
    if (s != nullptr && std::ferror(s)) {
        if (errno == 0) errno = EIO;
        return check_error(p) != 0 ? -1 : 0;
    }
    return 0;
}

void QueryFrame::release_buffers() {
    free_column_memory(ncols, values_);
    free_column_memory(ncols, previous_);
}

// The spans look into this frame's vectors, so the result is good only while the frame lives and
// those vectors keep their size.
TableHeader EngineFrame::header() const {
    const auto n = static_cast<std::size_t>(ncols);
    return TableHeader{std::span<const std::string>(labels.data(), n), std::span<const int>(alignments.data(), n),
                       std::span<const int>(widths.data(), n), 0, ncols};
}

// Cleanup is skipped when prepare fails, and otherwise runs before the exit, while buffers and
// pages still exist. The end step can report only 0 or failure, so it has to set its own message.
int EngineFrame::run(const EngineSteps& steps) {
    const StepExit prepared = steps.prepare();
    if (prepared == StepExit::database) return database_exit();
    if (prepared != StepExit::ok) return general_exit();
    const StepExit fetched = steps.rows();
    if (fetched != StepExit::ok && steps.cleanup) steps.cleanup();
    if (fetched == StepExit::database) return database_exit();
    if (fetched != StepExit::ok) return general_exit();
    if (steps.end() != 0) {
        if (steps.cleanup) steps.cleanup();
        return general_exit();
    }
    return finish_ok();
}

int EngineFrame::finish_ok() {
    release_buffers();
    audit_info(p, 1, AUDIT_REPORT, rows, start);
    release_published();
    // A CSV twin cut short (a full disk) fails the run: nothing was announced yet, and the
    // previous outputs stay.
    if (close_csvfile(p) != 0) {
        drop_stage();
        p->error = 1;
        return -1;
    }
    if (p->stage && !p->stage->enclosing()) {
        // The page set's files are closed; the CSV twin too.
        pages.reset();
        // Cleared so that an errno left from earlier work is not reported as the reason of a
        // failed commit.
        errno = 0;
        const int committed = p->stage->commit();
        p->stage.reset();
        if (committed != 0) {
            if (errno == 0) errno = EIO;
            check_error(p);
            p->error = 1;
            return -1;
        }
    }
    return 0;
}

void EngineFrame::drop_stage() {
    // An enclosing presentation's set is the presentation's to discard.
    if (p->stage && !p->stage->enclosing()) p->stage.reset();
}

int EngineFrame::close_outputs() {
    // The page set closes the files it opened; a shared compound stream stays open.
    pages.reset();
    restore_name();
    release_buffers();
    release_published();
    return 0;
}

// The audit comes first, while repname still has its frame-mode form and rows tells how far the
// run got. audited_ keeps a second exit from writing a second record. Files are closed before
// drop_stage() discards them.
int EngineFrame::general_exit() {
    if (!audited_) audit_info(p, 1, AUDIT_REPORT_ERROR, rows, start);
    audited_ = true;
    close_outputs();
    close_csvfile(p);
    drop_stage();
    p->error = 1;
    return -1;
}

int EngineFrame::database_exit() {
    // Taken first, while the cursor still holds the code of the failed call.
    get_errmsg(p);
    if (!audited_) audit_info(p, 1, AUDIT_REPORT_ERROR, rows, start);
    audited_ = true;
    close_outputs();
    drop_stage();
    if (p->compound != 1) {
        close_csvfile(p);
        sql_error(p);
    }
    p->error = 1;
    return -1;
}

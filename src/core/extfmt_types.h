// Records of the extended and summary HTML formats ("tbfmt=", "thfmt=", "tdfmt=", "shfmt=",
// "sdfmt="). Text fields point into the stored format text, which the parser cuts in place;
// unset fields point at one shared empty text.
#pragma once

struct CellFormat {
    int on = 0;
    const char* nowrap = "";
    const char* rowspan = "";
    const char* colspan = "";
    const char* align = "";
    const char* valign = "";
    const char* width = "";
    const char* height = "";
    const char* bgcolor = "";
    const char* face = "";
    const char* size = "";
    const char* color = "";
    const char* class_name = "";
    const char* attrs = "";
    const char* open_html = "";
    const char* close_html = "";
};

struct ExtFormat {
    int table_on = 0;
    const char* table_align = "";
    const char* table_width = "";
    const char* table_border = "";
    const char* table_cellspacing = "";
    const char* table_cellpadding = "";
    const char* table_class = "";
    const char* table_attrs = "";
    const char* table_html = "";
    const char* table_extra = "";
    CellFormat header;
    CellFormat data;
};

struct SummaryFormat {
    CellFormat value;
    int label_on = 0;
    const char* label_number = "";
    const char* nowrap = "";
    const char* rowspan = "";
    const char* colspan = "";
    const char* align = "";
    const char* valign = "";
    const char* width = "";
    const char* height = "";
    const char* bgcolor = "";
    const char* face = "";
    const char* size = "";
    const char* color = "";
    const char* class_name = "";
    const char* attrs = "";
    const char* open_html = "";
    const char* close_html = "";
};

// Records the engines keep: one ExtFormat per result column, one SummaryFormat per summary function.
inline constexpr int MAX_EXT_FORMATS = 256;
inline constexpr int MAX_SUMMARY_FORMATS = 256;

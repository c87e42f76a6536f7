// Release-7 style database call interface, implemented over embedded SQLite.
// Callers see two 64-byte data areas (logon and cursor) and read a few fields of them
// directly; everything past byte 16 belongs to the layer.
#pragma once

#include <cstdint>

struct alignas(8) Lda {
    int16_t v2rc;        // v2 return code (0 or the negated code)
    uint16_t ft;         // function type of the last call
    uint32_t rpc;        // rows processed
    uint16_t peo;        // parse error offset
    uint8_t fc;          // reserved
    uint8_t rsv1;        // reserved
    uint16_t rc;         // return code of the last call
    uint16_t rsv2;       // reserved
    unsigned char priv[48];  // layer-private: tag and object pointer
};
using Cda = Lda;
static_assert(sizeof(Lda) == 64, "logon and cursor areas are 64 bytes");

// External data types callers define and bind.
enum : int {
    OCI_EXT_INTEGER = 3,
    OCI_EXT_FLOAT = 4,
    OCI_EXT_STRING = 5,      // NUL-terminated text
    OCI_EXT_VARCHAR2 = 1,    // text without terminator
    OCI_EXT_DATE = 12,       // seven-byte date
};

// Return codes callers branch on.
enum : int {
    OCI_NO_DATA = 1403,
    OCI_TRUNCATED = 1406,
    OCI_VAR_NOT_IN_SELECT_LIST = 1007,
};

int olog(Lda* lda, unsigned char* hda, const char* uid, int uidl, const char* pswd, int pswdl,
         const char* conn, int connl, unsigned mode);
int ologof(Lda* lda);
int oopen(Cda* cda, Lda* lda, const char* dbn, int dbnl, int arsize, const char* uid, int uidl);
int oclose(Cda* cda);
int oparse(Cda* cda, const char* sql, long sqll, int defflg, unsigned lngflg);
int odescr(Cda* cda, int pos, int32_t* dbsize, int16_t* dbtype, char* cbuf, int32_t* cbufl,
           int32_t* dsize, int16_t* prec, int16_t* scale, int16_t* nullok);
int odefin(Cda* cda, int pos, void* buf, int bufl, int ftype, int scale, int16_t* indp,
           const char* fmt, int fmtl, int fmtt, uint16_t* rlen, uint16_t* rcode);
int obndra(Cda* cda, const char* sqlvar, int sqlvl, void* progv, int progvl, int ftype, int scale,
           int16_t* indp, uint16_t* alen, uint16_t* arcode, uint32_t maxsiz, uint32_t* cursiz,
           const char* fmt, int fmtl, int fmtt);
int oexec(Cda* cda);
int ofen(Cda* cda, int nrows);
int ocom(Lda* lda);
int orol(Lda* lda);
int obreak(Lda* lda);
// Layer extension: refuses (1031) the statement just parsed on this cursor unless it is a
// query that cannot write. Callers that let only SELECT through use it after oparse, so a
// statement that looks like a SELECT can never change data.
int oreadonly(Cda* cda);
int oerhms(Lda* lda, int16_t rcode, char* buf, int bufsiz);
int oermsg(int16_t rcode, char* buf);

// The layer's root folder (the install home's "database" folder). The engine sets it at
// start-up; without it the layer reads OCILITE_ROOT from the environment.
void ocilite_set_root(const char* root);

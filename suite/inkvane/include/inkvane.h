/* The inkvane document engine: the C interface exported by the engine
 * library (libinkvane.so, inkvane.dll) and bound at run time by its callers.
 *
 * Strings are NUL-terminated; wide strings are UTF-16 (char16_t, the same
 * code units as wchar_t on Windows), narrow ones UTF-8. A null wide string
 * counts as empty. Nothing here throws: every failure is a return value and,
 * where stated, one line on standard error.
 */
#ifndef INKVANE_H_
#define INKVANE_H_

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(INKVANE_BUILDING_LIBRARY)
#    define INKVANE_API __declspec(dllexport)
#  else
#    define INKVANE_API __declspec(dllimport)
#  endif
#else
#  define INKVANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
typedef char16_t inkvane_char16;
#else
#include <uchar.h>
typedef char16_t inkvane_char16;
#endif

/* Result codes of Inkvane_OpenFile, Inkvane_SaveFile and Inkvane_SaveFileType. */
enum {
  INKVANE_OK = 0,
  INKVANE_ERROR_CANNOT_READ = 1,      /* the file cannot be opened or read */
  INKVANE_ERROR_UNSUPPORTED_TYPE = 2, /* the format or type is not supported */
  INKVANE_ERROR_DAMAGED_FILE = 3,     /* the file is not a valid document of its type */
  INKVANE_ERROR_NO_DOCUMENT = 4,      /* no document is open on this object */
  INKVANE_ERROR_CANNOT_WRITE = 5,     /* the output cannot be written */
  INKVANE_ERROR_NOT_INITIALIZED = 6,  /* Inkvane_Initialize did not succeed */
  INKVANE_ERROR_SCRIPT_STOPPED = 7    /* a time or memory limit stopped a script: nothing is saved */
};

/* Plain UTF-8 text, one line per paragraph: the numeric save type 69. */
#define INKVANE_SAVE_TYPE_TEXT 69

typedef struct InkvanePageloom InkvanePageloom;

/* Starts the engine for a work directory holding Inkvane.config; a missing
 * config or script is reported on standard error and leaves the engine
 * uninitialised (later calls fail with INKVANE_ERROR_NOT_INITIALIZED). */
INKVANE_API void Inkvane_Initialize(const inkvane_char16* workDirectory);
/* Releases what Initialize set up; harmless when it was never called. */
INKVANE_API void Inkvane_Dispose(void);

/* One engine object; holds at most one open document. Never null. */
INKVANE_API InkvanePageloom* Inkvane_Create(void);
/* Closes the object's document, if any, and frees it; null is ignored. */
INKVANE_API void Inkvane_Destroy(InkvanePageloom* pageloom);

INKVANE_API void Inkvane_SetProperty(InkvanePageloom* pageloom, const char* name,
                                     const inkvane_char16* value);
/* 0 when the document was opened; a document already open is closed first. */
INKVANE_API int Inkvane_OpenFile(InkvanePageloom* pageloom, const inkvane_char16* path,
                                 const inkvane_char16* parameters);
/* Non-zero when a new document of the type ("docx") was created. */
INKVANE_API int Inkvane_CreateFile(InkvanePageloom* pageloom, const inkvane_char16* type);
/* Runs a script file with the globals builder and Api; non-zero on success. */
INKVANE_API int Inkvane_Run(InkvanePageloom* pageloom, const inkvane_char16* path);
/* Runs UTF-8 script text against the open document; non-zero on success. */
INKVANE_API int Inkvane_RunTextA(InkvanePageloom* pageloom, const char* text);
/* Saves the open document as the type (bare extension) to the path. */
INKVANE_API int Inkvane_SaveFile(InkvanePageloom* pageloom, const inkvane_char16* type,
                                 const inkvane_char16* path, const inkvane_char16* parameters);
/* Saves the open document as a numeric type (69: plain text). */
INKVANE_API int Inkvane_SaveFileType(InkvanePageloom* pageloom, int type,
                                     const inkvane_char16* path,
                                     const inkvane_char16* parameters);
/* Closes the open document; harmless when none is open. */
INKVANE_API void Inkvane_CloseFile(InkvanePageloom* pageloom);

#ifdef __cplusplus
}
#endif

#endif /* INKVANE_H_ */

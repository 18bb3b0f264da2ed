// standin_api.h -- how the stand-in host's own C++ symbols leave its shared library.
#ifndef STANDIN_API_H
#define STANDIN_API_H

// The stand-in's own C++ symbols are exported from its shared library too.
#if defined(_WIN32)
#  if defined(UF_HOST_IMPLEMENTATION)
#    define STANDIN_API __declspec(dllexport)
#  else
#    define STANDIN_API __declspec(dllimport)
#  endif
#else
#  define STANDIN_API __attribute__((visibility("default")))
#endif

// Out of line and out of the way of the common path: the calls that a trace or
// a waiting fault takes, so that an operation's common path needs no frame.
#if defined(__GNUC__)
#  define STANDIN_COLD __attribute__((cold, noinline))
#else
#  define STANDIN_COLD
#endif

// The common case of a branch on the ordering's paths, laid out to fall through.
#if defined(__GNUC__)
#  define STANDIN_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#  define STANDIN_LIKELY(x) (x)
#endif

#endif  // STANDIN_API_H

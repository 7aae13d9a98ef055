#pragma once
// Clang's thread-safety analysis (-Wthread-safety): shared state names its guard
// and functions name the locks they need, so the compiler checks what comments
// used to promise. Other compilers see nothing.

#if defined(__clang__)
#define OMBREL_TSA(x) __attribute__((x))
#else
#define OMBREL_TSA(x)
#endif

#define CAPABILITY(name) OMBREL_TSA(capability(name))
#define SCOPED_CAPABILITY OMBREL_TSA(scoped_lockable)
#define GUARDED_BY(lock) OMBREL_TSA(guarded_by(lock))
#define PT_GUARDED_BY(lock) OMBREL_TSA(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) OMBREL_TSA(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) OMBREL_TSA(acquired_after(__VA_ARGS__))
#define REQUIRES(...) OMBREL_TSA(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) OMBREL_TSA(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) OMBREL_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) OMBREL_TSA(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) OMBREL_TSA(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) OMBREL_TSA(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) OMBREL_TSA(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) OMBREL_TSA(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) OMBREL_TSA(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) OMBREL_TSA(assert_capability(x))
#define RETURN_CAPABILITY(x) OMBREL_TSA(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS OMBREL_TSA(no_thread_safety_analysis)

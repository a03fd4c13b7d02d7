/* Preloaded into the test programs of `make test SANITIZE=thread`.
 *
 * libstdc++ 12 locks std::timed_mutex with a deadline through pthread_mutex_clocklock, which
 * the ThreadSanitizer runtime of GCC 12 does not intercept: it never sees the lock taken and
 * reports every unlock, and every access the mutex guards, as a fault. This turns the call into
 * pthread_mutex_timedlock, which it does intercept, with the same deadline. */
#define _GNU_SOURCE
#include <pthread.h>
#include <time.h>

int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                            const struct timespec* deadline) {
  struct timespec realtime_deadline = *deadline;
  if (clock != CLOCK_REALTIME) {
    struct timespec now_clock, now_real;
    clock_gettime(clock, &now_clock);
    clock_gettime(CLOCK_REALTIME, &now_real);
    const long long ns = (long long)(deadline->tv_sec - now_clock.tv_sec) * 1000000000LL +
                         (deadline->tv_nsec - now_clock.tv_nsec) +
                         (long long)now_real.tv_sec * 1000000000LL + now_real.tv_nsec;
    realtime_deadline.tv_sec = ns / 1000000000LL;
    realtime_deadline.tv_nsec = ns % 1000000000LL;
  }
  return pthread_mutex_timedlock(mutex, &realtime_deadline);
}

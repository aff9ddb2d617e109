/*
 * A dispatcher on Linux: starts one unattended payment and says how it ended.
 *
 *   dispatcher-example ULKPROG AMOUNT [VS [CASHBACK]]
 *
 * ULKPROG is the path of the ulkprog program. Prints one line and exits with
 * the same verdict as its status:
 *   approved                                   0
 *   declined                                   1
 *   unknown — run the report (ulkprog-report)  2
 *
 * The steps, in the order a till program takes them:
 *   1. bind the result socket (before starting ulkprog, or its message is lost);
 *   2. start ulkprog with the amount;
 *   3. wait for its 12-byte message, at most 40 s (its connect time-out)
 *      + Timeout (from Ulkprog.ini) + a margin;
 *   4. read ulkprog's exit status, waiting at most Timeout + 6 s (the
 *      reversal of an approval it could not confirm) + a margin;
 *   5. decide: the message first, the exit status second.
 *
 * Plain C and POSIX; copy it and change what you need.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

/* The message: three little-endian uint32, WM_PAYMENT_RESULT, wParam, lParam. */
#define WM_PAYMENT_RESULT 0x8198u
#define MESSAGE_BYTES 12

/* ulkprog waits up to 40 s to connect, then up to Timeout for the answer. */
#define CONNECT_WAIT_S 40.0
#define DEFAULT_TIMEOUT_S 20.0
#define MARGIN_S 10.0
/* After a failure message, ulkprog may still reverse an approval it could
 * not confirm: up to 5 s to connect, a quarter second's quiet, then up to
 * Timeout for the answer. Then it exits. */
#define REVERSAL_CONNECT_S 6.0
/* After a stop request (SIGTERM), it posts failure and exits at once. */
#define STOP_WAIT_S 10.0

/* The socket's name is the dispatcher window's title, in UTF-8. */
/* clang-format off */
#define DISPATCHER_NAME "Dispe\xC4\x8D" "ersk\xC3\xBD program"
/* clang-format on */

enum verdict { APPROVED = 0, DECLINED = 1, UNKNOWN = 2 };

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Timeout from [Basic] of the Ulkprog.ini beside ulkprog (20 s when there is
 * none). If your ulkprog reads its settings from ~/.config/ulkprog or
 * /etc/ulkprog instead, use the Timeout written there. */
static double timeout_from_settings(const char* program) {
    char path[4096];
    const char* slash = strrchr(program, '/');
    if (slash == NULL)
        snprintf(path, sizeof path, "Ulkprog.ini");
    else
        snprintf(path, sizeof path, "%.*s/Ulkprog.ini", (int)(slash - program), program);
    FILE* ini = fopen(path, "r");
    if (ini == NULL) return DEFAULT_TIMEOUT_S;
    double timeout = DEFAULT_TIMEOUT_S;
    int in_basic = 0;
    char line[512];
    while (fgets(line, sizeof line, ini) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '[') {
            in_basic = strncasecmp(line, "[Basic]", 7) == 0;
        } else if (in_basic && strncasecmp(line, "Timeout=", 8) == 0) {
            char* comma = strchr(line + 8, ',');
            if (comma != NULL) *comma = '.'; /* "1,5" as the Czech locale writes it */
            char* end = NULL;
            const double value = strtod(line + 8, &end);
            if (end != line + 8 && value >= 0) timeout = value;
        }
    }
    fclose(ini);
    return timeout;
}

/* Binds $XDG_RUNTIME_DIR/Dispečerský program (or /tmp/...), mode 0600: ulkprog
 * sends only to a socket of its own user. A stale socket of ours is removed
 * first; anything else at the path is left alone. */
static int bind_result_socket(struct sockaddr_un* addr) {
    const char* dir = getenv("XDG_RUNTIME_DIR");
    if (dir == NULL || *dir == '\0') dir = "/tmp";
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if ((size_t)snprintf(addr->sun_path, sizeof addr->sun_path, "%s/%s", dir, DISPATCHER_NAME) >=
        sizeof addr->sun_path) {
        fprintf(stderr, "socket path too long\n");
        return -1;
    }
    struct stat st;
    if (lstat(addr->sun_path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
            fprintf(stderr, "%s exists and is not a socket of ours\n", addr->sun_path);
            return -1;
        }
        unlink(addr->sun_path);
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const mode_t old = umask(0177);
    const int bound = bind(fd, (const struct sockaddr*)addr, sizeof *addr);
    umask(old);
    if (bound != 0) {
        fprintf(stderr, "cannot bind %s: %s\n", addr->sun_path, strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

/* Takes one datagram if there is one; 1 when it was the payment result. */
static int take_message(int fd, uint32_t* wparam, uint32_t* lparam) {
    unsigned char buf[64];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n != MESSAGE_BYTES || le32(buf) != WM_PAYMENT_RESULT) return 0; /* not ours: ignored */
    *wparam = le32(buf + 4);
    *lparam = le32(buf + 8);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s ULKPROG AMOUNT [VS [CASHBACK]]\n", argv[0]);
        return UNKNOWN;
    }
    const char* program = argv[1];
    const double timeout_s = timeout_from_settings(program);
    const double wait_s = CONNECT_WAIT_S + timeout_s + MARGIN_S;
    const double exit_wait_s = timeout_s + REVERSAL_CONNECT_S + MARGIN_S;

    /* 1. The socket first. */
    struct sockaddr_un addr;
    const int fd = bind_result_socket(&addr);
    if (fd < 0) return UNKNOWN; /* nothing started, nothing paid */

    /* 2. ulkprog AMOUNT [VS [CASHBACK]]: argv[1..] as they are (a name
     *    without "/" is looked for on PATH). */
    pid_t pid;
    const int spawned = posix_spawnp(&pid, program, NULL, NULL, argv + 1, environ);
    if (spawned != 0) {
        fprintf(stderr, "cannot start %s: %s\n", program, strerror(spawned));
        unlink(addr.sun_path);
        close(fd);
        return UNKNOWN;
    }

    /* 3. The message, or ulkprog's end, or the time-out. */
    int got = 0, exited = 0, status = 0, stopped = 0;
    uint32_t wparam = 0, lparam = 0;
    double deadline = now_s() + wait_s;
    while (!got && !exited) {
        struct pollfd in = {fd, POLLIN, 0};
        poll(&in, 1, 100);
        if (in.revents & POLLIN) got = take_message(fd, &wparam, &lparam);
        if (!got && waitpid(pid, &status, WNOHANG) == pid) {
            exited = 1;
            got = take_message(fd, &wparam, &lparam); /* sent just before it ended */
        }
        if (!got && !exited && now_s() > deadline) {
            if (stopped) break;
            /* Much later than it can take: ask it to stop. It then posts
             * failure, closes the connection and exits. */
            kill(pid, SIGTERM);
            stopped = 1;
            deadline = now_s() + STOP_WAIT_S;
        }
    }

    /* 4. The exit status: 0 success, 1 a known failure, 2 outcome unknown.
     *    After the message it may still be reversing an approval; past that
     *    time it is asked to stop. */
    for (double end = now_s() + (got ? exit_wait_s : STOP_WAIT_S); !exited;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = 1;
        } else if (now_s() < end) {
            usleep(20000);
        } else if (!stopped) {
            kill(pid, SIGTERM);
            stopped = 1;
            end = now_s() + STOP_WAIT_S;
        } else {
            break;
        }
    }
    unlink(addr.sun_path);
    close(fd);
    const int code = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    /* 5. The message decides success; only the exit status says whether a
     * failure is a known one. No message, or exit status 2: the terminal may
     * have approved all the same, so the till must not take the payment as
     * failed: run ulkprog-report on the day's Komunikace*.log first. */
    enum verdict verdict = UNKNOWN;
    if (got && wparam == 1 && lparam == 0)
        verdict = APPROVED;
    else if (got && wparam == 0 && lparam == 1 && code == 1)
        verdict = DECLINED;

    if (verdict == APPROVED)
        puts("approved");
    else if (verdict == DECLINED)
        puts("declined");
    else
        puts("unknown \xE2\x80\x94 run the report (ulkprog-report)");
    return verdict;
}

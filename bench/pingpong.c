/* pingpong.c: the floor of a lock-step game on this machine. Two processes trade
 * datagrams of a game's sizes over loopback, as fast as they can: the server side sends
 * 1026 bytes and waits for 8, the bot side waits for 1026 and answers with 8. One blocking
 * recvfrom and one sendto per side and frame, nothing else. Run it pinned to the core that
 * a game server and a bot share, and set their frames per second beside these.
 *
 *     pingpong [--frames N] [--address IP] [--side both|server|bot]
 *
 * The server side binds IP (default 127.0.0.62) on UDP port 1979, waits for the bot
 * side's first datagram, sends N frames (default 100000), each after the answer to the
 * last, and prints "pingpong: N frames, F frames per second". `--side server` plays only
 * that side, for a real bot (its frames are zeros: an empty screen); `--side bot` only the
 * other, for a real game server, until no frame has come for five seconds. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { PORT = 1979, FRAME_BYTES = 1026, KEY_BYTES = 8, SILENCE_S = 5 };

static int boundSocket(const char* ip, unsigned short port) {
    struct sockaddr_in a;
    struct timeval wait = {SILENCE_S, 0};
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, ip, &a.sin_addr) != 1 || bind(fd, (struct sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    /* A side whose partner is gone gives up instead of waiting for ever. */
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

/* The bot's side: says hello, then answers every frame until none comes. */
static int runBot(const char* ip) {
    unsigned char frame[FRAME_BYTES], keys[KEY_BYTES] = {'q', 'z', 'm', 'a', 'm', 'e', 0x40, 0};
    struct sockaddr_in server;
    const int fd = boundSocket(ip, 0);
    if (fd < 0) {
        fprintf(stderr, "pingpong: cannot bind %s\n", ip);
        return 2;
    }
    memset(&server, 0, sizeof server);
    server.sin_family = AF_INET;
    server.sin_port = htons(PORT);
    inet_pton(AF_INET, ip, &server.sin_addr);
    sendto(fd, keys, sizeof keys, 0, (struct sockaddr*)&server, sizeof server);
    while (recvfrom(fd, frame, sizeof frame, 0, NULL, NULL) == FRAME_BYTES) {
        keys[7] = frame[FRAME_BYTES - 1];
        sendto(fd, keys, sizeof keys, 0, (struct sockaddr*)&server, sizeof server);
    }
    return 0;
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The server's side on `fd`: N frames, each released by the answer to the one before. */
static int runServer(int fd, long frames) {
    unsigned char frame[FRAME_BYTES], keys[64];
    struct sockaddr_in bot;
    socklen_t size = sizeof bot;
    double start;
    long n;
    memset(frame, 0, sizeof frame);
    if (recvfrom(fd, keys, sizeof keys, 0, (struct sockaddr*)&bot, &size) != KEY_BYTES) {
        fprintf(stderr, "pingpong: no first datagram from the bot side\n");
        return 1;
    }
    start = now();
    for (n = 0; n < frames; n++) {
        frame[FRAME_BYTES - 2] = (unsigned char)(n + 1);
        frame[FRAME_BYTES - 1] = keys[7];
        sendto(fd, frame, sizeof frame, 0, (struct sockaddr*)&bot, sizeof bot);
        if (recvfrom(fd, keys, sizeof keys, 0, NULL, NULL) != KEY_BYTES) {
            fprintf(stderr, "pingpong: no answer to frame %ld\n", n + 1);
            return 1;
        }
    }
    printf("pingpong: %ld frames, %.0f frames per second\n", frames, (double)frames / (now() - start));
    return 0;
}

int main(int argc, char** argv) {
    long frames = 100000;
    const char* ip = "127.0.0.62";
    const char* side = "both";
    int fd, i, status;
    pid_t pid;

    for (i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--frames") == 0)
            frames = atol(argv[i + 1]);
        else if (strcmp(argv[i], "--address") == 0)
            ip = argv[i + 1];
        else if (strcmp(argv[i], "--side") == 0)
            side = argv[i + 1];
        else
            break;
    }
    if (i != argc || frames <= 0 ||
        (strcmp(side, "both") != 0 && strcmp(side, "server") != 0 && strcmp(side, "bot") != 0)) {
        fprintf(stderr, "usage: pingpong [--frames N] [--address IP] [--side both|server|bot]\n");
        return 2;
    }
    if (strcmp(side, "bot") == 0) return runBot(ip);
    fd = boundSocket(ip, PORT);
    if (fd < 0) {
        fprintf(stderr, "pingpong: cannot bind %s:%d\n", ip, PORT);
        return 2;
    }
    if (strcmp(side, "server") == 0) return runServer(fd, frames);
    pid = fork();
    if (pid == 0) _exit(runBot(ip));
    status = runServer(fd, frames);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    return status;
}

/* Lets serial terminals that expect a real serial device run on a pseudo-terminal, for the
 * comparison in bench/peers/ only. Loaded with LD_PRELOAD into the peer:
 *  - modem-control ioctls (TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC), which a pseudo-terminal
 *    refuses, succeed (TIOCMGET reports DSR, CTS and CD up);
 *  - gudev's lookup of a /dev/pts/N device file, which has no udev record, answers with the
 *    record of /dev/tty, so that a terminal that insists on one keeps the port open.
 * Built by bench/peers/peers.py with: cc -shared -fPIC -O2 -o ptyshim.so ptyshim.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real_ioctl)(int, unsigned long, ...);
    if (!real_ioctl)
        real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    const int result = real_ioctl(fd, request, argument);
    const int modem = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS
                      || request == TIOCMBIC;
    if (result < 0 && modem && (errno == ENOTTY || errno == EINVAL)) {
        if (request == TIOCMGET && argument)
            *(int *)argument = TIOCM_DSR | TIOCM_CTS | TIOCM_CD;
        errno = 0;
        return 0;
    }
    return result;
}

typedef struct _GUdevClient GUdevClient;
typedef struct _GUdevDevice GUdevDevice;

GUdevDevice *g_udev_client_query_by_device_file(GUdevClient *client, const char *file)
{
    static GUdevDevice *(*real_query)(GUdevClient *, const char *);
    if (!real_query)
        real_query = (GUdevDevice * (*)(GUdevClient *, const char *))
            dlsym(RTLD_NEXT, "g_udev_client_query_by_device_file");
    GUdevDevice *device = real_query(client, file);
    if (!device && file && strncmp(file, "/dev/pts/", 9) == 0)
        device = real_query(client, "/dev/tty");
    return device;
}

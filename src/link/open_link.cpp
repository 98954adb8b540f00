// open_link.cpp: the socket set up once before the frame loop.
#include "link/open_link.h"

#include "link/fatal.h"

ServerLink openServerLink(uint32_t serverAddress) {
    if (!startSockets()) fatal(2, "Fehler beim Initialisieren von Winsock.\n");
    SocketHandle socket;
    if (!openUdpSocket(socket)) fatal(2, "Fehler %d bei socket().\n", lastSocketError());
    // sendKeys depends on this mode: with a full send buffer the call returns at once and one key
    // datagram is lost, instead of the frame loop stalling.
    if (!setNonBlocking(socket)) fatal(1, "Kann Socket nicht auf nonblocking setzen (%d)", lastSocketError());
    if (!bindAnyPort(socket)) fatal(2, "Fehler %d bei bind().\n", lastSocketError());
    return ServerLink{socket, serverAddress};
}

// The syslog reporter of silent mode: one UDP datagram per check result, sent to the
// maker's collector.
#pragma once

struct TestResultInfo;

// Takes the result over (it is released here on every path); 1 when its datagram was
// handed to the network, 0 otherwise.
int syslog(TestResultInfo* resultado);
// The collector's first IPv4 address as a new dotted text, or NULL.
char* getIPFromDomain();

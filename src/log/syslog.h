// The syslog reporter of silent mode.
#pragma once

struct TestResultInfo;

// Takes the result over; 1 when its datagram was handed to the network.
int syslog(TestResultInfo* resultado);

#pragma once
// The action gate's tripwire: an exchange that begins while another's wait is on the stack fails
// the test that caused it, naming what it sent. A test that provokes one on purpose (the link's
// own refusal) says how many it expects.
namespace kv::test {

void expectNestedExchanges(int count);
// A rig that fakes another exchange holding the link (to see a refusal's message) provokes any
// number of them.
void allowNestedExchanges();

} // namespace kv::test

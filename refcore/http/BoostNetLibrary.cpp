// The compiled parts of Boost.Asio (with its TLS layer) and Boost.Beast, once for the whole core.
// Every source that includes them is built with BOOST_ASIO_SEPARATE_COMPILATION and
// BOOST_BEAST_SEPARATE_COMPILATION (the vxboostnet target in refcore/CMakeLists.txt), so their
// non-template functions are declared there and defined only here: each translation unit no longer
// compiles its own inline copy of the scheduler, the reactor, the TLS engine and the parser.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>

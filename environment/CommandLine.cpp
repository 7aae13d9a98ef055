/*
 * Parses the program arguments into OmbrelArguments. parseCommandLine reports the outcome as a
 * result and writes its texts to the given stream without ending the process; parseParameters
 * wraps it for the program start and exits for help and errors. Values that depend on other
 * options are worked out after the parse, so they are set only when the result is Run.
 */
#include "environment/CommandLine.h"

#include <cstdlib>
#include <iostream>

#include <boost/program_options.hpp>

#include "environment/EnvironmentFactory.h"
#include "utils/FileSystem.h"

namespace po = boost::program_options;

namespace {

const char kUsage[] =
    "--- Ombrel ---\n"
    "Note: arguments may be passed either as --di or as -di\n"
    "Here are several usage examples:\n"
    "# This one creates a velmar\n"
    "./core -l -d control-unit\n"
    "# This one creates an application with a diskloader\n"
    "./core -d application -di diskloaderpcl\n"
    "# This one creates an application with 3 diskloaders\n"
    "./core -d application -di diskloaderpcl diskloader lumtrak-1\n"
    "# This one overrides the IP\n"
    "./core -d application -ip 192.168.100.123 -di diskloaderpcl\n"
    "\n";

}  // namespace

CommandLineResult parseCommandLine(int argc, char** argv, OmbrelArguments& arguments,
                                   std::ostream& out) {
  bool noDisplay = false;
  // The numbers are the line width of the help text and the least width kept for the descriptions.
  po::options_description description(std::string(kUsage) + "Available options", 80, 40);
  // clang-format off
  description.add_options()
    ("help,h", po::bool_switch(&arguments.help), "display information about the allowed arguments")
    ("l", po::bool_switch(&arguments.localhost),
     "PC-hosted mode: no connection to the sensor; device folder \"control-unit\" unless -d names one")
    ("d", po::value<std::string>(&arguments.deviceFolder),
     "device folder below /var/opt/ombrel holding flash.xml (default \"application\")")
    ("di", po::value<std::vector<std::string>>(&arguments.deviceIdentifiers)->multitoken(),
     "one or more Device Identifiers (one of: Article number, Serial number or MAC address)")
    ("ip", po::value<std::string>(&arguments.ip),
     "IP address of this instance; one no interface has is refused")
    ("netmask", po::value<std::string>(&arguments.netmask), "netmask of this instance")
    ("uart", po::bool_switch(&arguments.uart)->default_value(true),
     "UART interface (always on; the switch changes nothing)")
    ("NO_DISPLAY", po::bool_switch(&noDisplay), "Disables the Vexalo display")
    ("noscanner", po::bool_switch(&arguments.noscanner),
     "Debugging without a scanner: the device does not connect to it")
    ("teachplusplay", po::bool_switch(&arguments.teachplusplay),
     "Teach-plus play mode: the evaluation runs on recorded samples, not live ones");
  // clang-format on

  po::variables_map options;
  try {
    // allow_long_disguise lets a long name follow a single dash, so -di and -ip work like --di and
    // --ip. unix_style also accepts an unambiguous beginning of a name, such as --netm for
    // --netmask.
    po::store(po::command_line_parser(argc, argv)
                  .options(description)
                  .style(po::command_line_style::unix_style |
                         po::command_line_style::allow_long_disguise)
                  .run(),
              options);
    // The bound fields of arguments are written here, not by store, so a command line that fails
    // to parse leaves them as they were. Switches that were not given are written as well, with
    // their default.
    po::notify(options);
  } catch (const po::error& error) {
    out << error.what() << "\n";
    return CommandLineResult::Error;
  }
  // Reached only after a successful parse: --help next to an unknown option ends in Error, not
  // Help.
  if (arguments.help) {
    out << description;
    return CommandLineResult::Help;
  }

  // Needs argv[0], so argc must be at least 1.
  FileSystem::setExecutablePath(argv[0]);
  arguments.platformType = EnvironmentFactory::getApplicationType(arguments.localhost);
  arguments.displayEnabled = !noDisplay;
  // The default depends on -l, so it cannot be declared with the option. -l alone gives
  // "control-unit", -l -d application keeps "application", and neither gives "application".
  if (!options.count("d")) arguments.deviceFolder = arguments.localhost ? "control-unit" : "application";
  return CommandLineResult::Run;
}

void parseParameters(int argc, char** argv, OmbrelArguments& arguments) {
  // Returns only for Run. std::exit does not destroy the local objects of the callers, so this
  // belongs before anything that needs an orderly release.
  switch (parseCommandLine(argc, argv, arguments, std::cout)) {
    case CommandLineResult::Run: return;
    case CommandLineResult::Help: std::cout.flush(); std::exit(0);
    case CommandLineResult::Error: std::cout.flush(); std::exit(1);
  }
}

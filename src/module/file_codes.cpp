// The table codes whose file managers ZADE:INIT binds to the module's error manager, in the
// order the binding happens. Most are tables of sibling modules that this module never opens;
// the list is kept whole and in order because that is what the host expects of ZADE:INIT.
//
// Declared for callers as:
//   namespace zade { const std::vector<std::string>& boundFileCodes(); }
#include <string>
#include <vector>

namespace zade {

// Hands out the one shared list of codes by reference. The position of a code carries meaning,
// because the vector keeps the order in which the literals are written: "EXLS" is element 0, "DFR"
// element 1, and the last is "EBB". A new code therefore goes where its binding belongs, not where
// the alphabet would put it. The codes are plain strings that nothing here compares with a table
// definition, so a misspelt one still compiles.
const std::vector<std::string>& boundFileCodes() {
  // Built on the first call and kept until the program ends. As a static inside the function it is
  // ready even for a caller that runs during the start-up of another source file, and the language
  // makes threads that arrive together wait for a single construction. Being const afterwards, it
  // can be read by several threads without a lock.
  static const std::vector<std::string> codes = {
    "EXLS", "DFR", "ACC", "ADMA", "ETA", "CPVA", "CPVP", "ACT", "FCTI", "MSPE", "FCT", "CUAD",
    "MSPA", "CUAC", "WDUM", "WAD", "ART", "CDH", "PROT", "CDJ", "CCJ", "CAI", "BDG", "ARTL",
    "AXEB", "CESC", "HVA", "CCC", "ITT", "ACU", "AGC", "AGF", "RED", "NDCI", "RIS", "AHE", "AJE",
    "CNS", "APE", "CNVR", "AMA", "APT", "AUL", "ARE", "ASCP", "ASE", "ASO", "AXE", "CCH", "BCO",
    "BCT", "CVR", "BCU", "CAD", "CCS", "CCO", "CCU", "CDT", "CEP", "CES", "CTZ", "CPBC", "CPB",
    "CIGH", "CIGD", "CIG", "CHE", "TEV", "CMP", "CNV", "CNM", "CPC", "CPR", "CCOV", "CPS", "CSS",
    "EPT", "PCD", "CPV", "HAB", "RRU", "DCT", "DEE", "EDCT", "CTZC", "CUA", "CTZI", "CUGH", "DFRP",
    "DES", "CUG", "CUEX", "CUEF", "DNH", "DOE", "DFRI", "IPF", "VEP", "DPT", "ECSC", "DTE", "EBE",
    "DGE", "EHC", "ESR", "EMB", "EMP", "SOL", "EMR", "DTUP", "ENF", "ECG", "CDG", "EBM", "DGC",
    "EQC", "ENC", "EDX", "EXL", "TET", "EHCU", "CURN", "EMPH", "EOHV", "EHCV", "EMPM", "EMPT",
    "EPR", "EMPB", "RMU", "EMPC", "ESRC", "EMMP", "OFX", "FEM", "EMPU", "EMX", "EMD", "EMPV",
    "EDG", "EPRX", "ARTP", "HEVP", "ARTX", "HEVE", "EPX", "CHA", "FPF", "PMR", "CEVO", "CEVP",
    "EXC", "CEVV", "FCTA", "FAIJ", "EMPF", "FAF", "FACJ", "HSL", "CVRV", "CPTV", "CUE", "MCH",
    "HEPA", "MCP", "HEPD", "CUI", "HEVM", "TRC", "SAC", "CUZ", "PLT", "INC", "PLX", "INE", "HOE",
    "SPEP", "HMT", "SPVX", "HMP", "HIN", "HEVV", "HEVX", "HCD", "GSAP", "GSA", "LIB", "HOEX",
    "LQD", "LQE", "MBC", "EHA", "OID", "INS", "IND", "ASOL", "MSI", "MVA", "MTRA", "MTB", "IPFB",
    "SPE", "CPBR", "MAQX", "MSP", "CDTX", "CDTP", "NGP", "MAQP", "MBCD", "MAT", "MAQA", "MAQ",
    "MAI", "LIV", "JFP", "IPFR", "NOM", "NTU", "NVN", "NVP", "OFI", "MSPG", "OSA", "MVFP", "PMTG",
    "MAM", "EMM", "XKC", "NPS", "NAC", "EOH", "OHAC", "POHA", "POHC", "OHAV", "OIDI", "RDC", "MVM",
    "MVI", "MVF", "PUC", "CUR", "PMQ", "PPD", "POL", "PIN", "OCPI", "PDP", "PCU", "PCRR", "PFEV",
    "CURR", "OCPC", "OCP", "NRP", "NOC", "NDCH", "NDC", "PGD", "HCU", "SNV", "NVS", "PCR", "HLB",
    "PTU", "PRO", "ORD", "OHA", "REE", "AFD", "GRF", "TJE", "PFE", "PGC", "PMAC", "PMAP", "PMAV",
    "PORP", "PSLF", "PSLC", "PORE", "PORA", "PORC", "PMOR", "RSI", "PMO", "PGH", "CSL", "PSL",
    "ECS", "PLM", "SUC", "SER", "ESV", "ESS", "ESE", "RFP", "HEV", "RFPC", "EXLC", "TNM", "PUCR",
    "SSL", "RFM", "VAC", "IDD", "RMR", "RQUI", "SACX", "RQUZ", "RQU", "SAI", "RMRI", "SCE", "TCO",
    "SAIL", "TCT", "TCU", "TCJ", "SBC", "VSY", "CPT", "HCC", "HCM", "PSLE", "TMA", "TIN", "INER",
    "INEX", "TRFI", "TRA", "TPZ", "TPE", "TRR", "TMB", "SPL", "SPV", "DTS", "DTX", "DTR", "TMBC",
    "UTJ", "USJ", "UOP", "TRCP", "TRF", "UOM", "TUJ", "TTR", "CIM", "INA", "AEP", "VBC", "CFT",
    "STP", "VACL", "VACT", "VCT", "CST", "ACS", "TPP", "CBS", "SPEV", "EMV", "VSV", "VSVV", "ATP",
    "ACF", "DLC", "DLE", "DRS", "EBB",
  };
  // No copy is made, so a caller may hold the reference while the program runs; one that needs to
  // sort or filter the codes has to copy the vector first.
  return codes;
}

}  // namespace zade

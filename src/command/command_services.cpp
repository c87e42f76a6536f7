#include "command/command_services.h"

#include "analysis/analysis.h"
#include "analysis/image.h"
#include "command/parse.h"
#include "core/creatdir.h"
#include "core/dbfun.h"
#include "core/plsql.h"
#include "core/sqmsg.h"
#include "engines/engines.h"
#include "output/alert.h"
#include "services/forms.h"
#include "services/presentation.h"
#include "services/um.h"

namespace {

int call_execute_plsql_block(INPUT* p, std::string_view call, int kind) { return execute_plsql_block(p, call, kind); }

CommandServices real_services() {
    return CommandServices{
        process_report_list,  process_query_list,    master_detail_report, process_drill_report,
        process_drill_to_style, check_substyle,      build_cache_data,     process_drill_chart,
        process_chart_list,   prepare_image_data,    set_java_path,        gen_image_chart,
        process_cube,         process_crosstab,      process_compound,     process_frame,
        parsePresentationPar, process_procedure,     parse_sp,             build_html_runtime_form,
        call_execute_plsql_block, execute_temporary_table, cleanup_alert_file, create_dir,
        set_frame_button,     parse_car,            parse_par,             disconnect_DB,        call_scheduler,
        get_schedule,         del_schedule,          um_command,
    };
}

CommandServices services = real_services();

}  // namespace

CommandServices& command_services() { return services; }
void reset_command_services() { services = real_services(); }

/*
 * Binds each slot of the service table to the function that does the work. A constant table holds
 * the real bindings, and a writable copy of it is what callers reach through command_services().
 * Most slots point straight at the real function; a few go through small adapters, because the
 * slot's signature differs from the call the function needs. Restoring the bindings is a plain
 * copy of the constant table over the writable one.
 */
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
#include "output/delivery.h"
#include "services/forms.h"
#include "services/presentation.h"
#include "services/schedule.h"
#include "services/um.h"

namespace {

// Forwards its arguments unchanged; it gives the table a function of exactly the slot's pointer
// type.
int call_execute_plsql_block(INPUT* p, std::string_view call, int kind) { return execute_plsql_block(p, call, kind); }

// The presentation builders run their members through the definition readers of this layer.
constexpr MemberReaders member_readers = {
    .parse_rpt = parse_rpt,
    .parse_cht = parse_cht,
    .parse_img = parse_img,
    .parse_car = parse_car,
    .parse_car_img = parse_car_img,
    .parse_par = parse_par,
};

// The slot has no parameter for the readers, so this adapter adds member_readers and callers of
// the table need not know about them.
int call_parsePresentationPar(INPUT* p, std::string_view name, std::string_view params, char** members, int count,
                              std::string_view folder, std::string_view login) {
    return parsePresentationPar(p, name, params, members, count, folder, login, member_readers);
}
// member_readers names the parse functions directly, so replacing parse_car or parse_par in the
// table does not change the readers handed over here.
int call_process_compound(INPUT* p, char** members, int count, std::string_view folder, std::string_view login) {
    return process_compound(p, members, count, folder, login, member_readers);
}
int call_process_frame(INPUT* p, std::string_view folder, std::string_view login) {
    return process_frame(p, folder, login, member_readers);
}

// Named entries: two services of one type can no longer change places unnoticed.
constexpr CommandServices real_services{
    .process_query_list = process_query_list,
    .disconnect_DB = disconnect_DB,
    .parsePresentationPar = call_parsePresentationPar,
    .parse_car = parse_car,
    .parse_par = parse_par,
    .set_java_path = set_java_path,
    .gen_image_chart = gen_image_chart,

    .process_report_list = process_report_list,
    .master_detail_report = master_detail_report,
    .process_drill_report = process_drill_report,
    .process_drill_to_style = process_drill_to_style,
    .check_substyle = check_substyle,
    .build_cache_data = build_cache_data,
    .process_drill_chart = process_drill_chart,
    .process_chart_list = process_chart_list,
    .prepare_image_data = prepare_image_data,
    .process_cube = process_cube,
    .process_crosstab = process_crosstab,
    .process_compound = call_process_compound,
    .process_frame = call_process_frame,
    .process_procedure = process_procedure,
    .parse_sp = parse_sp,
    .build_html_runtime_form = build_html_runtime_form,
    .execute_plsql_block = call_execute_plsql_block,
    .execute_temporary_table = execute_temporary_table,
    .create_dir = create_dir,
    .set_frame_button = set_frame_button,
    .call_scheduler = call_scheduler,
    .get_schedule = get_schedule,
    .del_schedule = del_schedule,
    .um_command = um_command,

    .oci_connect = oci_connect,
    .UMconnect = UMconnect,
    .send_result = send_result,
    .save_parameter = save_parameter,
    .parse_car_img = parse_car_img,
    .parse_img = parse_img,
    .get_command = get_command,
    .send_mail = send_mail,
};

// The one writable table, shared by the whole process. Its initial value is a constant, so it is
// filled before any dynamic initialisation runs.
CommandServices services = real_services;

}  // namespace

// Hands out the live table, not a copy: an entry assigned through the reference affects every
// later call made through the table.
CommandServices& command_services() { return services; }
// Overwrites the whole table in place, so all replaced entries go back at once and references
// obtained earlier stay valid.
void reset_command_services() { services = real_services; }

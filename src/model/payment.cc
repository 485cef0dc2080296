/*
 * Wraps the raw argument value together with the command's name, which argument errors quote.
 */
#include "model/payment.h"

namespace quorvane {

json::JsonResult<Payment> decode_add_payment_arg(const json::Value& args) {
  return json::Args("add_payment", args).required<Payment>("payment");
}

}  // namespace quorvane

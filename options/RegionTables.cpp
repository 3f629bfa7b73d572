/*
 * Answers which cities belong to a province number by plain array indexing. The number, counted
 * from 1, selects a row of kCityTables, and that row holds a pointer to one kCities array and its
 * length. ProvinceTable, kCityTables and the numbers in the kCities names all follow the same
 * order and are tied together by position alone, so a province that is moved or added must be
 * changed in all of them. Everything is constant data with static lifetime, so the pointers handed
 * out stay valid and must not be freed.
 */
#include "options/RegionTables.h"
namespace {
// Province 1, 18 entries. Like the other lists it has no null entry at its end, so a reader must
// stop at the count that GetCityTable returns: valid indexes here are 0 to 17.
constexpr const char16_t* kCities1[] = {u"东城区", u"西城区",   u"崇文区", u"宣武区",   u"朝阳区",
                                        u"丰台区", u"石景山区", u"海淀区", u"门头沟区", u"房山区",
                                        u"通州区", u"顺义区",   u"昌平区", u"大兴区",   u"怀柔区",
                                        u"平谷区", u"密云县",   u"延庆县"};
// Province 2, also 18 entries. Because lists 1 and 2 have equal lengths, exchanging their rows in
// kCityTables would still compile and leave both counts unchanged; only the displayed names would
// show it.
constexpr const char16_t* kCities2[] = {u"和平区", u"河东区", u"河西区", u"南开区", u"河北区",
                                        u"红桥区", u"塘沽区", u"汉沽区", u"大港区", u"东丽区",
                                        u"西青区", u"津南区", u"北辰区", u"武清区", u"宝坻区",
                                        u"宁河县", u"静海县", u"蓟县"};
// Province 3 with 11 entries. From this list on, many names carry no suffix for the kind of place,
// unlike lists 1 and 2, so text taken from one list can't be assumed to have the form used in
// another.
constexpr const char16_t* kCities3[] = {u"石家庄", u"唐山", u"秦皇岛", u"邯郸", u"邢台", u"保定",
                                        u"张家口", u"承德", u"沧州",   u"廊坊", u"衡水"};
// Twelve entries in two forms: indexes 0 to 8 are bare names, while 9 to 11 keep the ending 盟.
constexpr const char16_t* kCities4[] = {u"呼和浩特", u"包头",     u"乌海",       u"赤峰",
                                        u"通辽",     u"鄂尔多斯", u"呼伦贝尔",   u"巴彦淖尔",
                                        u"乌兰察布", u"兴安盟",   u"锡林郭勒盟", u"阿拉善盟"};
constexpr const char16_t* kCities5[] = {u"太原", u"大同", u"阳泉", u"长治", u"晋城",
                                        u"朔州", u"晋中", u"运城", u"忻州", u"临汾吕梁"};
// Nineteen entries; the first 18 end in 区 and the last, index 18, ends in 县.
constexpr const char16_t* kCities6[] = {u"黄浦区", u"卢湾区", u"徐汇区",   u"长宁区", u"静安区",
                                        u"普陀区", u"闸北区", u"虹口区",   u"杨浦区", u"闵行区",
                                        u"宝山区", u"嘉定区", u"浦东新区", u"金山区", u"松江区",
                                        u"青浦区", u"南汇区", u"奉贤区",   u"崇明县"};
constexpr const char16_t* kCities7[] = {u"合肥", u"芜湖", u"蚌埠", u"淮南", u"马鞍山", u"淮北",
                                        u"铜陵", u"安庆", u"黄山", u"滁州", u"阜阳",   u"宿州",
                                        u"巢湖", u"六安", u"亳州", u"池州", u"宣城"};
constexpr const char16_t* kCities8[] = {u"南京", u"无锡",   u"徐州", u"常州", u"苏州",
                                        u"南通", u"连云港", u"淮安", u"盐城", u"扬州",
                                        u"镇江", u"泰州",   u"宿迁"};
constexpr const char16_t* kCities9[] = {u"杭州", u"宁波", u"温州", u"嘉兴", u"湖州", u"绍兴",
                                        u"金华", u"衢州", u"舟山", u"台州", u"丽水"};
constexpr const char16_t* kCities10[] = {u"济南", u"青岛", u"淄博", u"枣庄", u"东营", u"烟台",
                                         u"潍坊", u"济宁", u"泰安", u"威海", u"日照", u"莱芜",
                                         u"临沂", u"德州", u"聊城", u"滨州", u"菏泽"};
constexpr const char16_t* kCities11[] = {u"福州", u"厦门", u"莆田", u"三明", u"泉州",
                                         u"漳州", u"南平", u"龙岩", u"宁德"};
constexpr const char16_t* kCities12[] = {u"南昌", u"景德镇", u"萍乡", u"九江", u"新余", u"鹰潭",
                                         u"赣州", u"吉安",   u"宜春", u"抚州", u"上饶"};
// With 21 entries this list is as long as kCities28; only kCities27 is longer.
constexpr const char16_t* kCities13[] = {u"广州", u"韶关", u"深圳", u"珠海", u"汕头", u"佛山",
                                         u"江门", u"湛江", u"茂名", u"肇庆", u"惠州", u"梅州",
                                         u"汕尾", u"河源", u"阳江", u"清远", u"东莞", u"中山",
                                         u"潮州", u"揭阳", u"云浮"};
constexpr const char16_t* kCities14[] = {u"南宁",   u"柳州", u"桂林", u"梧州", u"北海",
                                         u"防城港", u"钦州", u"贵港", u"玉林", u"百色",
                                         u"贺州",   u"河池", u"来宾", u"崇左"};
// The short lists need no padding, because the length is stored per province: GetCityTable(15,
// count) sets count to 2, and only indexes 0 and 1 may be read.
constexpr const char16_t* kCities15[] = {u"海口", u"三亚"};
constexpr const char16_t* kCities16[] = {u"郑州", u"开封", u"洛阳", u"平顶山", u"安阳",  u"鹤壁",
                                         u"新乡", u"焦作", u"濮阳", u"许昌",   u"漯河",  u"三门峡",
                                         u"南阳", u"商丘", u"信阳", u"周口",   u"驻马店"};
// 17 entries, the same length as kCities16 just above, so a mix-up of these neighbours would not
// show in the counts either.
constexpr const char16_t* kCities17[] = {u"武汉", u"黄石", u"十堰", u"宜昌", u"襄樊",  u"鄂州",
                                         u"荆门", u"孝感", u"荆州", u"黄冈", u"咸宁",  u"随州",
                                         u"恩施", u"仙桃", u"潜江", u"天门", u"神农架"};
constexpr const char16_t* kCities18[] = {u"长沙", u"株洲", u"湘潭",   u"衡阳", u"邵阳",
                                         u"岳阳", u"常德", u"张家界", u"益阳", u"郴州",
                                         u"永州", u"怀化", u"娄底",   u"湘西"};
constexpr const char16_t* kCities19[] = {u"哈尔滨", u"齐齐哈尔", u"鸡西",    u"鹤岗",   u"双鸭山",
                                         u"大庆",   u"伊春",     u"佳木斯",  u"七台河", u"牡丹江",
                                         u"黑河",   u"绥化",     u"大兴安岭"};
// The last entry keeps its suffix, 吉林市, which makes it a different string from the province name
// 吉林 in ProvinceTable.
constexpr const char16_t* kCities20[] = {u"长春", u"四平", u"辽源", u"通化",  u"白山",
                                         u"松原", u"白城", u"延边", u"吉林市"};
// The entry 朝阳 differs from 朝阳区 in kCities1 only by the suffix, so a search by prefix instead of
// by whole string would confuse the two.
constexpr const char16_t* kCities21[] = {u"沈阳", u"大连", u"鞍山", u"抚顺",  u"本溪",
                                         u"丹东", u"锦州", u"营口", u"阜新",  u"辽阳",
                                         u"盘锦", u"铁岭", u"朝阳", u"葫芦岛"};
constexpr const char16_t* kCities22[] = {u"西安", u"铜川", u"宝鸡", u"咸阳", u"渭南",
                                         u"延安", u"汉中", u"榆林", u"安康", u"商洛"};
constexpr const char16_t* kCities23[] = {u"兰州", u"嘉峪关", u"金昌", u"白银", u"天水",
                                         u"武威", u"张掖",   u"平凉", u"酒泉", u"庆阳",
                                         u"定西", u"陇南",   u"临夏", u"甘南"};
constexpr const char16_t* kCities24[] = {u"银川", u"石嘴山", u"吴忠", u"固原", u"中卫"};
constexpr const char16_t* kCities25[] = {u"西宁", u"海东", u"海北", u"黄南",
                                         u"果洛", u"玉树", u"海西"};
// 18 entries of very uneven length, from two characters to the eight of 克孜勒苏柯尔克孜.
constexpr const char16_t* kCities26[] = {
    u"乌鲁木齐", u"克拉玛依", u"吐鲁番",           u"哈密",   u"昌吉",     u"博尔塔拉",
    u"巴音郭楞", u"阿克苏",   u"克孜勒苏柯尔克孜", u"喀什",   u"和田",     u"伊犁",
    u"塔城",     u"阿勒泰",   u"石河子",           u"阿拉尔", u"图木舒克", u"五家渠"};
// The longest list, 40 entries, grouped by suffix: indexes 0 to 14 end in 区, 15 to 35 in 县 and 36
// to 39 in 市. It also holds the longest names of all the tables, three of ten char16_t units each,
// such as 秀山土家族苗族自治县; a fixed buffer for a city name needs room for those and a terminator.
constexpr const char16_t* kCities27[] = {u"万州区",
                                         u"涪陵区",
                                         u"渝中区",
                                         u"大渡口区",
                                         u"江北区",
                                         u"沙坪坝区",
                                         u"九龙坡区",
                                         u"南岸区",
                                         u"北碚区",
                                         u"万盛区",
                                         u"双桥区",
                                         u"渝北区",
                                         u"巴南区",
                                         u"黔江区",
                                         u"长寿区",
                                         u"綦江县",
                                         u"潼南县",
                                         u"铜梁县",
                                         u"大足县",
                                         u"荣昌县",
                                         u"璧山县",
                                         u"梁平县",
                                         u"城口县",
                                         u"丰都县",
                                         u"垫江县",
                                         u"武隆县",
                                         u"忠县",
                                         u"开县",
                                         u"云阳县",
                                         u"奉节县",
                                         u"巫山县",
                                         u"巫溪县",
                                         u"石柱土家族自治县",
                                         u"秀山土家族苗族自治县",
                                         u"酉阳土家族苗族自治县",
                                         u"彭水苗族土家族自治县",
                                         u"江津市",
                                         u"合川市",
                                         u"永川市",
                                         u"南川市"};
constexpr const char16_t* kCities28[] = {u"成都", u"自贡", u"攀枝花", u"泸州", u"德阳", u"绵阳",
                                         u"广元", u"遂宁", u"内江",   u"乐山", u"南充", u"眉山",
                                         u"宜宾", u"广安", u"达州",   u"雅安", u"巴中", u"资阳",
                                         u"阿坝", u"甘孜", u"凉山"};
constexpr const char16_t* kCities29[] = {u"昆明", u"曲靖", u"玉溪", u"保山", u"昭通", u"丽江",
                                         u"思茅", u"临沧", u"楚雄", u"红河", u"文山", u"西双版纳",
                                         u"大理", u"德宏", u"怒江", u"迪庆"};
constexpr const char16_t* kCities30[] = {u"贵阳",   u"六盘水", u"遵义",   u"安顺", u"铜仁",
                                         u"黔西南", u"毕节",   u"黔东南", u"黔南"};
constexpr const char16_t* kCities31[] = {u"拉萨", u"昌都", u"山南", u"日喀则",
                                         u"那曲", u"阿里", u"林芝"};
// The single entry repeats the province's own name, so the list is not empty and count becomes 1.
// The next list does the same.
constexpr const char16_t* kCities32[] = {u"香港"};
constexpr const char16_t* kCities33[] = {u"澳门"};
// Six entries for province 34, which is reached through the last row, kCityTables[33].
constexpr const char16_t* kCities34[] = {u"基隆", u"台南", u"台东", u"台北", u"台中", u"高雄"};

// Joins a list to its length, since the lists differ in size and a bare pointer to the first name
// no longer carries it.
struct CityTable {
  const char16_t* const* names;
  int count;
};
// Row n - 1 must belong to province n, and there must be kProvinceCount rows. The array takes its
// size from the initializer, so the compiler does not compare it with kProvinceCount. std::size
// reads each length at compile time, so adding a city to a list updates its count without a change
// here.
constexpr CityTable kCityTables[] = {
    {kCities1, static_cast<int>(std::size(kCities1))},
    {kCities2, static_cast<int>(std::size(kCities2))},
    {kCities3, static_cast<int>(std::size(kCities3))},
    {kCities4, static_cast<int>(std::size(kCities4))},
    {kCities5, static_cast<int>(std::size(kCities5))},
    {kCities6, static_cast<int>(std::size(kCities6))},
    {kCities7, static_cast<int>(std::size(kCities7))},
    {kCities8, static_cast<int>(std::size(kCities8))},
    {kCities9, static_cast<int>(std::size(kCities9))},
    {kCities10, static_cast<int>(std::size(kCities10))},
    {kCities11, static_cast<int>(std::size(kCities11))},
    {kCities12, static_cast<int>(std::size(kCities12))},
    {kCities13, static_cast<int>(std::size(kCities13))},
    {kCities14, static_cast<int>(std::size(kCities14))},
    {kCities15, static_cast<int>(std::size(kCities15))},
    {kCities16, static_cast<int>(std::size(kCities16))},
    {kCities17, static_cast<int>(std::size(kCities17))},
    {kCities18, static_cast<int>(std::size(kCities18))},
    {kCities19, static_cast<int>(std::size(kCities19))},
    {kCities20, static_cast<int>(std::size(kCities20))},
    {kCities21, static_cast<int>(std::size(kCities21))},
    {kCities22, static_cast<int>(std::size(kCities22))},
    {kCities23, static_cast<int>(std::size(kCities23))},
    {kCities24, static_cast<int>(std::size(kCities24))},
    {kCities25, static_cast<int>(std::size(kCities25))},
    {kCities26, static_cast<int>(std::size(kCities26))},
    {kCities27, static_cast<int>(std::size(kCities27))},
    {kCities28, static_cast<int>(std::size(kCities28))},
    {kCities29, static_cast<int>(std::size(kCities29))},
    {kCities30, static_cast<int>(std::size(kCities30))},
    {kCities31, static_cast<int>(std::size(kCities31))},
    {kCities32, static_cast<int>(std::size(kCities32))},
    {kCities33, static_cast<int>(std::size(kCities33))},
    {kCities34, static_cast<int>(std::size(kCities34))},
};

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// name would be private to this source file. An initializer with fewer than kProvinceCount names
// would still compile and leave null pointers at the end. Index 14 is 海南, which is province 15 and
// therefore matches kCities15.
const char16_t* const ProvinceTable[kProvinceCount] = {
    u"北京",   u"天津", u"河北", u"内蒙古", u"山西", u"上海", u"安徽", u"江苏", u"浙江",
    u"山东",   u"福建", u"江西", u"广东",   u"广西", u"海南", u"河南", u"湖北", u"湖南",
    u"黑龙江", u"吉林", u"辽宁", u"陕西",   u"甘肃", u"宁夏", u"青海", u"新疆", u"重庆",
    u"四川",   u"云南", u"贵州", u"西藏",   u"香港", u"澳门", u"台湾"};

// The result points at the first name of the list, and count tells how many follow from there.
// Province 24, for example, reads row 23 and yields kCities24 with a count of 5.
const char16_t* const* GetCityTable(int province, int& count) {
  // This check has to come before the subtraction below: province 0, which would be the
  // placeholder item, would otherwise index row -1.
  if (province < 1 || province > kProvinceCount) return nullptr;
  const CityTable& table = kCityTables[province - 1];
  count = table.count;
  return table.names;
}
